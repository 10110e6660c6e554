#pragma once

#include <QAbstractTableModel>

#include "db/query.h"

// Shows the result set of one query to a grid, read-only, and follows its current record: the
// vertical header marks the current row. While the query is closed the grid shows one empty row.
class RemedyGridModel : public QAbstractTableModel, private db::QueryObserver {
    Q_OBJECT
  public:
    explicit RemedyGridModel(db::Query& query, QObject* parent = nullptr);
    ~RemedyGridModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  signals:
    // The query's current record is now `row` (also after every opening and closing).
    void currentRecordChanged(int row);

  private:
    void queryReset() override;
    void currentRecordMoved(int from, int to) override;
    bool hasRows() const;

    db::Query& query_;
};
