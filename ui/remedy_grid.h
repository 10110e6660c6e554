#pragma once

#include <QAccessible>
#include <QTableView>

// The listing grid. A screen reader sees only the columns it shows (see grid_accessible.h), so the
// focus and selection it is told about are counted over those columns too.
class RemedyGrid : public QTableView {
    Q_OBJECT
  public:
    using QTableView::QTableView;

    // The columns on show, in the order they stand, as model columns.
    QList<int> shownColumns() const;
    // Where a screen reader finds the cell of `index`, or -1 if that column is not shown.
    int accessibleChildOf(const QModelIndex& index) const;

  protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

  private:
    void tellScreenReader(QAccessible::Event what, const QModelIndex& index);
};
