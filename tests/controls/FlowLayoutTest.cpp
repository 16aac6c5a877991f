// The flowing layout of the panels: rows for the width given, groups kept on
// one row, a group wider than a row broken, a wrapping label given the row's
// width, and the height each width needs.
#include "FlowLayout.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A widget of a fixed size hint.
class CBox : public QWidget {
public:
    CBox(QWidget* parent, int w, int h) : QWidget(parent), m_size(w, h) {}
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

struct FlowCase {
    int width;
    std::vector<int> rowOf;   // the row each box lands on
    int height;
};

TEST(FlowLayout, RowsForTheWidthGroupsStayTogether)
{
    // Boxes 100 x 20, spacing 4 both ways, no margins; boxes 1 and 2 form a group.
    QWidget panel;
    auto* flow = new CFlowLayout(&panel, 4, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    std::vector<CBox*> boxes;
    const int groups[] = {0, 1, 1, 2, 3};
    for (int g : groups) {
        boxes.push_back(new CBox(&panel, 100, 20));
        flow->AddToGroup(boxes.back(), g);
    }
    const FlowCase cases[] = {
        {1000, {0, 0, 0, 0, 0}, 20},   // one row: everything fits
        {320, {0, 0, 0, 1, 1}, 44},    // box 0 and the pair fit (308), the rest wraps
        {300, {0, 1, 1, 2, 2}, 68},    // the pair does not fit after box 0: it starts a row whole
        {150, {0, 1, 2, 3, 4}, 116},   // the pair is wider than a row: broken
    };
    for (const FlowCase& c : cases) {
        panel.resize(c.width, flow->heightForWidth(c.width));
        flow->setGeometry(panel.rect());
        EXPECT_EQ(flow->heightForWidth(c.width), c.height) << c.width;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i]->y(), c.rowOf[i] * 24) << "box " << i << " at width " << c.width;
            EXPECT_LE(boxes[i]->geometry().right(), c.width - 1) << "box " << i << " at width " << c.width;
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(boxes[i]->geometry().intersects(boxes[j]->geometry())) << i << " " << j;
        }
    }
    EXPECT_EQ(flow->sizeHint(), QSize(5 * 100 + 4 * 4, 20));
    EXPECT_EQ(flow->minimumSize().width(), 204) << "the widest group";
}

TEST(FlowLayout, AWrappingLabelTakesTheRowsWidthAndTheHeightItNeeds)
{
    QWidget panel;
    auto* flow = new CFlowLayout(&panel, 4, 2);
    flow->setContentsMargins(0, 0, 0, 0);
    auto* box = new CBox(&panel, 100, 20);
    flow->AddToGroup(box, 0);
    auto* label = new QLabel(QString(60, QLatin1Char('x')).replace(QStringLiteral("xxxxx"), QStringLiteral("word ")), &panel);
    label->setWordWrap(true);
    flow->AddToGroup(label, 1);
    const int width = 120;
    panel.resize(width, flow->heightForWidth(width));
    flow->setGeometry(panel.rect());
    EXPECT_EQ(label->width(), std::min(width, label->sizeHint().width()));
    EXPECT_LE(label->geometry().right(), width - 1) << "nothing of it is cut at the right";
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_GE(label->y(), box->geometry().bottom()) << "on a row of its own";
    EXPECT_EQ(flow->heightForWidth(width), label->geometry().bottom() + 1);
}

} // namespace
