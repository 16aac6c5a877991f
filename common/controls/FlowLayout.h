// A layout that places its widgets left to right and starts a new row where the
// width runs out, so a panel fits any window width by growing taller. Widgets
// added with the same group number stay together on one row (a label and its
// list), unless the group alone is wider than a row. The height a width needs
// is its heightForWidth, for the owner to ask.
#pragma once
#include <QLayout>
#include <QList>

class CFlowLayout : public QLayout {
public:
    explicit CFlowLayout(QWidget* pParent = nullptr, int nHSpacing = 4, int nVSpacing = 2);
    ~CFlowLayout() override;

    // Adds a widget to a group; widgets of one group are added one after another.
    void AddToGroup(QWidget* pWidget, int nGroup);
    // A group of its own.
    void addItem(QLayoutItem* pItem) override;

    int count() const override;
    QLayoutItem* itemAt(int nIndex) const override;
    QLayoutItem* takeAt(int nIndex) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int nWidth) const override;
    QSize sizeHint() const override;        // one row holding everything
    QSize minimumSize() const override;     // as wide as the widest group
    void setGeometry(const QRect& rect) override;

    // The number of rows a width gives.
    int RowsFor(int nWidth) const;

private:
    struct Entry {
        QLayoutItem* item;
        int group;
    };
    // Places (when apply) the entries in rect; returns the height used and the rows.
    int Arrange(const QRect& rect, bool bApply, int* pRows = nullptr) const;
    QList<Entry> m_entries;
    int m_nextGroup = -1;   // groups of addItem count down, clear of the callers'
    int m_hSpacing, m_vSpacing;
};
