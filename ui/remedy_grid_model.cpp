/*
 * Reads rows and fields straight from the query, keeping no copy, and turns the query's notices
 * into model signals. A closed or empty query still counts as one blank row, so hasRows decides
 * whether a row index stands for a record.
 */
#include "remedy_grid_model.h"

#include "db/database_error.h"

RemedyGridModel::RemedyGridModel(db::Query& query, QObject* parent)
    : QAbstractTableModel(parent), query_(query) {
    query_.setObserver(this);
}

// The query is held by reference and must outlive the model; unregistering keeps it from notifying
// a destroyed observer.
RemedyGridModel::~RemedyGridModel() { query_.setObserver(nullptr); }

bool RemedyGridModel::hasRows() const { return query_.isOpen() && query_.recordCount() > 0; }

int RemedyGridModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children, so a valid parent has no rows.
    if (parent.isValid()) return 0;
    return hasRows() ? query_.recordCount() : 1;
}

int RemedyGridModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // At least one column is reported, even for an open query without fields.
    return query_.isOpen() ? std::max(query_.fieldCount(), 1) : 1;
}

QVariant RemedyGridModel::data(const QModelIndex& index, int role) const {
    // The blank row has valid indexes but no record behind it, so hasRows is checked before the
    // query is read.
    if (role != Qt::DisplayRole || !index.isValid() || !hasRows()) return {};
    try {
        return QString::fromStdString(query_.fieldText(index.row(), index.column()));
    } catch (const db::DatabaseError&) {
        // Painting must never raise a box; the click that reads the same field reports it.
        return {};
    }
}

QVariant RemedyGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical)
        return hasRows() && section == query_.recordNumber() ? QStringLiteral("▶") : QString();
    if (!query_.isOpen() || section >= query_.fieldCount()) return QString();
    return QString::fromStdString(query_.fieldName(section));
}

Qt::ItemFlags RemedyGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void RemedyGridModel::queryReset() {
    beginResetModel();
    endResetModel();
    // Without rows there is no record number to pass on, and 0 is sent instead.
    emit currentRecordChanged(hasRows() ? query_.recordNumber() : 0);
}

void RemedyGridModel::currentRecordMoved(int from, int to) {
    // The mark leaves one row and appears on another, so just these two titles are announced as
    // changed.
    emit headerDataChanged(Qt::Vertical, from, from);
    emit headerDataChanged(Qt::Vertical, to, to);
    emit currentRecordChanged(to);
}
