/*
 * Presents the grid to assistive tools as a table made of its shown columns, with the column
 * titles as an extra first row of children. GridAccessible answers questions about the table and
 * makes a GridCellAccessible the first time a cell or title is asked for. It keeps the cell's id
 * in cells_ and returns the same object until a model change or its own destruction discards them
 * all. Cells store a row and a model column, while the table interface counts columns by their
 * position in shownColumns(), so the methods convert between the two.
 */
#include "grid_accessible.h"

#include <QHeaderView>
#include <QPointer>
#include <QWindow>

#include "remedy_grid.h"

namespace {

// One before the first data row, so that row + 1 numbers the titles as row 0 of the children.
constexpr int kTitleRow = -1;

// One cell of the grid, or (row kTitleRow) the title of a column.
class GridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
  public:
    GridCellAccessible(RemedyGrid* grid, int row, int column)
        : grid_(grid), row_(row), column_(column) {}

    // A cell can outlive what it describes, so this is asked before the model is read. A title's
    // row of -1 is below any row count, which keeps titles valid in an empty grid; a hidden column
    // makes both kinds invalid.
    bool isValid() const override {
        if (grid_ == nullptr || grid_->model() == nullptr) return false;
        const QAbstractItemModel* model = grid_->model();
        return column_ < model->columnCount() && row_ < model->rowCount() &&
               grid_->shownColumns().contains(column_);
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(grid_);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) return {};
        if (row_ == kTitleRow)
            return grid_->model()->headerData(column_, Qt::Horizontal).toString();
        return index().data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        if (row_ == kTitleRow) {
            const QHeaderView* header = grid_->horizontalHeader();
            // The section's position is relative to the header's viewport and already allows for
            // scrolling and moved columns; mapToGlobal turns it into the screen coordinates that
            // accessibility expects.
            const QRect section(header->sectionViewportPosition(column_), 0,
                                header->sectionSize(column_), header->height());
            return QRect(header->viewport()->mapToGlobal(section.topLeft()), section.size());
        }
        const QRect cell = grid_->visualRect(index());
        return QRect(grid_->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override {
        return row_ == kTitleRow ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) return state;
        state.readOnly = true;
        if (row_ == kTitleRow) return state;
        state.selectable = true;
        state.focusable = true;
        state.selected = isSelected();
        state.focused = grid_->hasFocus() && grid_->currentIndex() == index();
        // A cell scrolled out of view remains a child of the table and is only marked as
        // offscreen.
        state.offscreen = !grid_->viewport()->rect().intersects(grid_->visualRect(index()));
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Titles share this class but do not offer the cell interface. The cast matters because
        // the class has two bases, and the caller needs the address of the table cell part.
        if (type == QAccessible::TableCellInterface && row_ != kTitleRow)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override {
        return isValid() && grid_->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        // The cast relies on the factory in accessibility.cpp, which makes a GridAccessible for
        // every RemedyGrid.
        auto* table = static_cast<GridAccessible*>(parent());
        if (table == nullptr) return {};
        return {table->headerCell(column_)};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override {
        // The position among the shown columns, not the model's number: if only model column 1 is
        // shown, its index here is 0.
        return grid_ ? static_cast<int>(grid_->shownColumns().indexOf(column_)) : -1;
    }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

  private:
    // Dereferences the grid and its model, so callers check isValid() first.
    QModelIndex index() const { return grid_->model()->index(row_, column_); }

    // Turns null when the grid is destroyed, which isValid(), window() and columnIndex() test for.
    QPointer<RemedyGrid> grid_;
    int row_;
    int column_;
};

}  // namespace

GridAccessible::GridAccessible(RemedyGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}

GridAccessible::~GridAccessible() { forgetCells(); }

RemedyGrid* GridAccessible::grid() const { return static_cast<RemedyGrid*>(widget()); }

void* GridAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

int GridAccessible::columnCount() const { return static_cast<int>(grid()->shownColumns().size()); }

int GridAccessible::rowCount() const { return grid()->model() ? grid()->model()->rowCount() : 0; }

// The added row is the titles: three records in one shown column make four children.
int GridAccessible::childCount() const { return (rowCount() + 1) * columnCount(); }

QAccessibleInterface* GridAccessible::child(int index) const {
    const int columns = columnCount();
    if (index < 0 || columns == 0 || index >= childCount()) return nullptr;
    // Children run row by row, titles first. With two shown columns, child 7 is row 7 / 2 - 1 = 2
    // and position 7 % 2 = 1; indexOfChild reverses this as (2 + 1) * 2 + 1 = 7.
    return cell(index / columns - 1, grid()->shownColumns().at(index % columns));
}

int GridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    for (auto it = cells_.cbegin(); it != cells_.cend(); ++it) {
        // Only cells already handed out can be found, since the search goes through the cached
        // ids. One whose column has since been hidden yields -1.
        if (QAccessible::accessibleInterface(it.value()) != child) continue;
        const auto [row, column] = it.key();
        const int position = static_cast<int>(grid()->shownColumns().indexOf(column));
        return position < 0 ? -1 : (row + 1) * columnCount() + position;
    }
    return -1;
}

QAccessibleInterface* GridAccessible::childAt(int x, int y) const {
    const QPoint global(x, y);
    const QHeaderView* header = grid()->horizontalHeader();
    const QPoint inHeader = header->viewport()->mapFromGlobal(global);
    if (header->viewport()->rect().contains(inHeader)) {
        // The logical index is the model's column even after the user has dragged columns into
        // another order, and that is what headerCell takes. Beyond the last section it is -1.
        const int column = header->logicalIndexAt(inHeader);
        return column < 0 ? nullptr : headerCell(column);
    }
    const QModelIndex index = grid()->indexAt(grid()->viewport()->mapFromGlobal(global));
    if (!index.isValid() || grid()->accessibleChildOf(index) < 0) return nullptr;
    return cell(index.row(), index.column());
}

QAccessibleInterface* GridAccessible::focusChild() const {
    const QModelIndex current = grid()->currentIndex();
    if (!grid()->hasFocus() || grid()->accessibleChildOf(current) < 0) return nullptr;
    return cell(current.row(), current.column());
}

// Takes table coordinates: row 0 is the first record, not the titles, and column is a position in
// shownColumns().
QAccessibleInterface* GridAccessible::cellAt(int row, int column) const {
    const QList<int> shown = grid()->shownColumns();
    if (row < 0 || row >= rowCount() || column < 0 || column >= shown.size()) return nullptr;
    return cell(row, shown.at(column));
}

QAccessibleInterface* GridAccessible::headerCell(int modelColumn) const {
    return cell(kTitleRow, modelColumn);
}

// Does no range check; callers pass a row and model column they have already tested. Registering
// hands the object to Qt's registry, so only its id is kept here.
QAccessibleInterface* GridAccessible::cell(int row, int modelColumn) const {
    const QPair<int, int> key(row, modelColumn);
    if (const auto found = cells_.constFind(key); found != cells_.cend())
        return QAccessible::accessibleInterface(found.value());
    auto* made = new GridCellAccessible(grid(), row, modelColumn);
    cells_.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

void GridAccessible::forgetCells() {
    // The registry owns the cells, so they are deleted through it, and the ids are dropped
    // straight afterwards because they no longer lead to an object.
    for (const QAccessible::Id id : std::as_const(cells_))
        QAccessible::deleteAccessibleInterface(id);
    cells_.clear();
}

// The grid only ever lists a whole new result, so every change starts the cells afresh.
void GridAccessible::modelChange(QAccessibleTableModelChangeEvent*) { forgetCells(); }

int GridAccessible::selectedCellCount() const { return static_cast<int>(selectedCells().size()); }

QList<QAccessibleInterface*> GridAccessible::selectedCells() const {
    QList<QAccessibleInterface*> selected;
    if (grid()->selectionModel() == nullptr) return selected;
    for (const QModelIndex& index : grid()->selectionModel()->selectedIndexes())
        if (grid()->accessibleChildOf(index) >= 0) selected << cell(index.row(), index.column());
    return selected;
}

QString GridAccessible::columnDescription(int column) const {
    const QList<int> shown = grid()->shownColumns();
    if (column < 0 || column >= shown.size() || grid()->model() == nullptr) return {};
    return grid()->model()->headerData(shown.at(column), Qt::Horizontal).toString();
}

int GridAccessible::selectedRowCount() const { return static_cast<int>(selectedRows().size()); }

QList<int> GridAccessible::selectedRows() const {
    QList<int> rows;
    if (grid()->selectionModel() == nullptr) return rows;
    // Qt's selectedRows() gives one index for each row whose columns are all selected, so no row
    // number appears twice.
    for (const QModelIndex& index : grid()->selectionModel()->selectedRows()) rows << index.row();
    return rows;
}

bool GridAccessible::isRowSelected(int row) const {
    return grid()->selectionModel() && grid()->selectionModel()->isRowSelected(row, {});
}

bool GridAccessible::selectRow(int row) {
    // Rows count from 0 without the titles, as in cellAt; one out of range is refused and the
    // selection stays as it was.
    if (row < 0 || row >= rowCount()) return false;
    grid()->selectRow(row);
    return true;
}
