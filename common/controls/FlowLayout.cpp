/*
 * Lays out items in rows that wrap at the available width, keeping runs of consecutive entries
 * with one group number together. AddToGroup and addItem append entries, each pairing a layout
 * item with its group. Arrange does all the measuring: setGeometry uses it to place items, while
 * heightForWidth, RowsFor and minimumSize use it only to measure. Groups are runs of neighbouring
 * entries, so one number split by another group forms two groups.
 */
#include "FlowLayout.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

CFlowLayout::CFlowLayout(QWidget* pParent, int nHSpacing, int nVSpacing)
    : QLayout(pParent), m_hSpacing(nHSpacing), m_vSpacing(nVSpacing)
{
}

CFlowLayout::~CFlowLayout()
{
    // Each QWidgetItem is deleted; deleting a QWidgetItem leaves its widget alone.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void CFlowLayout::AddToGroup(QWidget* pWidget, int nGroup)
{
    // The widget is made a child of the layout's parent widget, then wrapped in a QWidgetItem that
    // the layout owns.
    addChildWidget(pWidget);
    m_entries.push_back({new QWidgetItem(pWidget), nGroup});
    invalidate();
}

void CFlowLayout::addItem(QLayoutItem* pItem)
{
    // Counting down gives each addItem call a group number of its own: -1, -2 and so on.
    m_entries.push_back({pItem, m_nextGroup--});
    invalidate();
}

int CFlowLayout::count() const
{
    return static_cast<int>(m_entries.size());
}

QLayoutItem* CFlowLayout::itemAt(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_entries.size() ? m_entries[nIndex].item : nullptr;
}

QLayoutItem* CFlowLayout::takeAt(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_entries.size())
        return nullptr;
    QLayoutItem* item = m_entries[nIndex].item;
    m_entries.removeAt(nIndex);
    invalidate();
    return item;
}

int CFlowLayout::heightForWidth(int nWidth) const
{
    // This only measures, with the row starting at y 0; the result includes both margins.
    return Arrange(QRect(0, 0, nWidth, 0), false);
}

int CFlowLayout::RowsFor(int nWidth) const
{
    int rows = 0;
    Arrange(QRect(0, 0, nWidth, 0), false, &rows);
    return rows;
}

QSize CFlowLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    int w = 0, h = 0;
    for (const Entry& e : m_entries) {
        if (e.item->isEmpty())
            continue;
        const QSize s = e.item->sizeHint();
        // Widths 40 and 100 with spacing 4 give 144, with spacing only between items.
        w += (w ? m_hSpacing : 0) + s.width();
        h = std::max(h, s.height());
    }
    return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

QSize CFlowLayout::minimumSize() const
{
    // The widest group, on a row of its own.
    const QMargins m = contentsMargins();
    int widest = 0, w = 0;
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        if (e.item->isEmpty())
            continue;
        // Widths add up within a run of equal group numbers and restart at each new group, so the
        // widest run is the narrowest width that never breaks a group.
        const bool sameGroup = i > 0 && m_entries[i - 1].group == e.group;
        w = sameGroup ? w + m_hSpacing + e.item->sizeHint().width() : e.item->sizeHint().width();
        widest = std::max(widest, w);
    }
    return QSize(widest + m.left() + m.right(), heightForWidth(widest + m.left() + m.right()));
}

void CFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

int CFlowLayout::Arrange(const QRect& rect, bool bApply, int* pRows) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    // The width is at least one pixel, so a zero or negative width still gives a row to wrap in.
    const int rowWidth = std::max(area.width(), 1);
    const int left = area.x(), right = area.x() + rowWidth;
    // An item wider than a row gets the row's width, and the height it needs
    // there (a wrapping label).
    auto sizeOf = [&](QLayoutItem* item) {
        QSize s = item->sizeHint();
        if (s.width() > rowWidth) {
            s.setWidth(rowWidth);
            if (item->hasHeightForWidth())
                s.setHeight(item->heightForWidth(rowWidth));
        }
        return s;
    };
    int x = left, y = area.y(), rowHeight = 0, rows = 0;
    // The entries of each row are placed once the row is complete, centred in
    // its height.
    QList<std::pair<QLayoutItem*, QRect>> row;
    auto flush = [&] {
        if (bApply)
            for (const auto& [item, r] : row)
                item->setGeometry(QRect(QPoint(r.x(), r.y() + (rowHeight - r.height()) / 2), r.size()));
        row.clear();
    };
    for (int i = 0; i < m_entries.size();) {
        // The group starting at i and its width.
        int j = i, groupWidth = 0, groupHeight = 0;
        for (; j < m_entries.size() && m_entries[j].group == m_entries[i].group; ++j) {
            if (m_entries[j].item->isEmpty())
                continue;
            const QSize s = sizeOf(m_entries[j].item);
            groupWidth += (groupWidth ? m_hSpacing : 0) + s.width();
            groupHeight = std::max(groupHeight, s.height());
        }
        if (groupWidth > 0) {
            // A group wraps only when it is not first on its row. A group at a row start stays
            // there even when too wide, and breaks between its items below.
            if (x > left && x + groupWidth > right) {
                flush();
                y += rowHeight + m_vSpacing;
                x = left;
                rowHeight = 0;
            }
            // A row is counted when its first group starts.
            if (x == left)
                ++rows;
            for (int k = i; k < j; ++k) {
                QLayoutItem* item = m_entries[k].item;
                if (item->isEmpty())
                    continue;
                const QSize s = sizeOf(item);
                // A group wider than a row breaks between its items.
                if (x > left && x + s.width() > right) {
                    flush();
                    y += rowHeight + m_vSpacing;
                    x = left;
                    rowHeight = 0;
                    ++rows;
                }
                row.push_back({item, QRect(QPoint(x, y), s)});
                // x carries the trailing spacing, so the fit tests include the gap before the next
                // item.
                x += s.width() + m_hSpacing;
                rowHeight = std::max(rowHeight, s.height());
            }
        }
        i = j;
    }
    flush();
    if (pRows)
        *pRows = rows;
    // y began below the top margin, so the result is both margins plus the rows. At width 100 with
    // no margins and spacings 4 and 2, single-item groups 60 and 50 wide and 20 tall wrap to y =
    // 22, giving height 42 and 2 rows.
    return rows ? y + rowHeight - rect.y() + m.bottom() : m.top() + m.bottom();
}
