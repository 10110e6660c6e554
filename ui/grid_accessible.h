#pragma once

#include <QAccessibleWidget>
#include <QMap>
#include <QPair>

class RemedyGrid;

// What a screen reader sees of the listing grid: a table of the columns it shows, with their
// title row, and nothing of the hidden columns (the numbers and the whole remedy texts).
// Children are numbered title row first, then row by row; the cells are made when asked for.
class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
  public:
    explicit GridAccessible(RemedyGrid* grid);
    ~GridAccessible() override;

    void* interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

    RemedyGrid* grid() const;
    // The title cell of a model column.
    QAccessibleInterface* headerCell(int modelColumn) const;

  private:
    // A cell by model row (-1: the title row) and model column.
    QAccessibleInterface* cell(int row, int modelColumn) const;
    void forgetCells();

    mutable QMap<QPair<int, int>, QAccessible::Id> cells_;
};
