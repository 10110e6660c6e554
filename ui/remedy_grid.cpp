/*
 * Translates model indexes into the child numbers a screen reader uses, where hidden columns do
 * not count and the titles are the first row. Focus and selection changes both pass through
 * tellScreenReader, which gets the number from accessibleChildOf, which in turn counts over
 * shownColumns.
 */
#include "remedy_grid.h"

#include <QAccessible>
#include <QHeaderView>

QList<int> RemedyGrid::shownColumns() const {
    QList<int> columns;
    const QHeaderView* header = horizontalHeader();
    if (model() == nullptr) return columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column)) columns << column;
    }
    return columns;
}

// With model columns 1, 3 and 4 on show, the cell at row 2, column 3 has position 1 and is child
// (2 + 1) * 3 + 1 = 10.
int RemedyGrid::accessibleChildOf(const QModelIndex& index) const {
    const QList<int> columns = shownColumns();
    const int position = columns.indexOf(index.column());
    if (!index.isValid() || position < 0) return -1;
    // The title row comes first, then the rows of cells.
    return (index.row() + 1) * static_cast<int>(columns.size()) + position;
}

// The base table view would number the cells over every model column, hidden ones included.
void RemedyGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (hasFocus()) tellScreenReader(QAccessible::Focus, current);
    QAbstractItemView::currentChanged(current, previous);
}

void RemedyGrid::selectionChanged(const QItemSelection& selected,
                                  const QItemSelection& deselected) {
    // When nothing was newly selected, value(0) is an invalid index; accessibleChildOf answers -1
    // for it and no event is sent.
    tellScreenReader(QAccessible::Selection, selected.indexes().value(0));
    QAbstractItemView::selectionChanged(selected, deselected);
}

void RemedyGrid::tellScreenReader(QAccessible::Event what, const QModelIndex& index) {
    if (!QAccessible::isActive()) return;
    const int child = accessibleChildOf(index);
    if (child < 0) return;
    QAccessibleEvent event(this, what);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}
