#include "query.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <utility>

#include "connection.h"
#include "database_error.h"

namespace db {
namespace {

std::string quoteIdentifier(const char* name) {
    std::string quoted = "\"";
    for (const char* p = name; *p; ++p) {
        if (*p == '"') quoted += '"';
        quoted += *p;
    }
    quoted += '"';
    return quoted;
}

// True when `column` of the table is its only primary-key column and so names one row.
bool isSoleIntegerKey(sqlite3* db, const char* schema, const char* table, const char* column) {
    const char* declaredType = nullptr;
    int primaryKey = 0;
    if (sqlite3_table_column_metadata(db, schema, table, column, &declaredType, nullptr, nullptr,
                                      &primaryKey, nullptr) != SQLITE_OK)
        return false;
    if (!primaryKey || declaredType == nullptr || strcasecmp(declaredType, "INTEGER") != 0)
        return false;
    Statement info(db, "PRAGMA " + quoteIdentifier(schema) + ".table_info(" +
                           quoteIdentifier(table) + ")");
    int keyColumns = 0;
    while (info.step()) keyColumns += sqlite3_column_int(info.get(), 5) > 0 ? 1 : 0;
    return keyColumns == 1;
}

}  // namespace

Query::Query(Connection& connection) : connection_(connection) { connection_.attach(this); }

Query::~Query() {
    close();
    connection_.detach(this);
}

void Query::setSql(std::string sql) {
    close();
    sql_ = std::move(sql);
    parameters_.clear();
}

void Query::bindText(int index, std::string value) { parameters_[index] = std::move(value); }

void Query::open() {
    close();
    sqlite3* db = connection_.handle();
    Statement stmt(db, sql_);
    for (const auto& [index, value] : parameters_) stmt.bindText(index, value);
    describeColumns(stmt.get());
    while (stmt.step()) storeRow(stmt.get());
    rows_ = static_cast<int>(cells_.size() / std::max<std::size_t>(columns_.size(), 1));
    current_ = 0;
    atEnd_ = rows_ == 0;
    open_ = true;
    notifyReset();
}

void Query::close() {
    readBackStatements_.clear();
    columns_.clear();
    // The buffers keep their room for the next result, which is most often as large.
    cells_.clear();
    arena_.clear();
    rows_ = 0;
    current_ = 0;
    atEnd_ = true;
    if (open_) {
        open_ = false;
        notifyReset();
    }
}

void Query::describeColumns(sqlite3_stmt* stmt) {
    sqlite3* db = sqlite3_db_handle(stmt);
    const int count = sqlite3_column_count(stmt);
    columns_.resize(count);
    for (int i = 0; i < count; ++i) columns_[i].name = sqlite3_column_name(stmt, i);

    for (int key = 0; key < count; ++key) {
        const char* schema = sqlite3_column_database_name(stmt, key);
        const char* table = sqlite3_column_table_name(stmt, key);
        const char* origin = sqlite3_column_origin_name(stmt, key);
        if (!schema || !table || !origin || !isSoleIntegerKey(db, schema, table, origin)) continue;
        for (int i = 0; i < count; ++i) {
            const char* otherTable = sqlite3_column_table_name(stmt, i);
            const char* otherSchema = sqlite3_column_database_name(stmt, i);
            const char* otherOrigin = sqlite3_column_origin_name(stmt, i);
            if (i == key || columns_[i].keyColumn >= 0 || !otherTable || !otherSchema ||
                !otherOrigin || std::strcmp(otherTable, table) != 0 ||
                std::strcmp(otherSchema, schema) != 0)
                continue;
            columns_[i].keyColumn = key;
            columns_[i].readBackSql = "SELECT " + quoteIdentifier(otherOrigin) + " FROM " +
                                      quoteIdentifier(schema) + "." + quoteIdentifier(table) +
                                      " WHERE " + quoteIdentifier(origin) + " = ?1";
        }
        break;
    }
}

void Query::storeRow(sqlite3_stmt* stmt) {
    const int count = static_cast<int>(columns_.size());
    for (int i = 0; i < count; ++i) {
        // A table's column beside its key is read back by the key when somebody looks at it, so
        // the pass over the rows never touches it.
        if (columns_[i].keyColumn >= 0) {
            cells_.push_back({0, 0, Kind::Deferred});
            continue;
        }
        // One call into the statement per column; the value's own accessors take no lock.
        sqlite3_value* value = sqlite3_column_value(stmt, i);
        const int type = sqlite3_value_type(value);
        if (type == SQLITE_NULL) {
            cells_.push_back({0, 0, Kind::Null});
        } else if (type == SQLITE_INTEGER) {
            cells_.push_back({static_cast<std::uint64_t>(sqlite3_value_int64(value)), 0, Kind::Integer});
        } else {
            const auto* bytes = reinterpret_cast<const char*>(
                type == SQLITE_BLOB ? sqlite3_value_blob(value) : sqlite3_value_text(value));
            const auto size = static_cast<std::uint32_t>(sqlite3_value_bytes(value));
            cells_.push_back({arena_.size(), size, Kind::Inline});
            arena_.append(bytes ? bytes : "", size);
        }
    }
}

void Query::requireOpen() const {
    if (!open_) throw DatabaseError("Cannot perform this operation on a closed query");
}

int Query::fieldCount() const {
    requireOpen();
    return static_cast<int>(columns_.size());
}

std::string Query::fieldName(int column) const {
    requireOpen();
    if (column < 0 || column >= static_cast<int>(columns_.size()))
        throw DatabaseError("the result has no field " + std::to_string(column));
    return columns_[column].name;
}

int Query::recordCount() const {
    requireOpen();
    return rows_;
}

bool Query::atEnd() const { return atEnd_; }

int Query::recordNumber() const {
    requireOpen();
    return current_;
}

void Query::moveBy(int n) {
    requireOpen();
    if (rows_ == 0) return;
    const long long wanted = static_cast<long long>(current_) + n;
    const int target = static_cast<int>(std::clamp<long long>(wanted, 0, rows_ - 1));
    atEnd_ = n > 0 && wanted > rows_ - 1;
    if (target == current_) return;
    const int from = std::exchange(current_, target);
    if (observer_) observer_->currentRecordMoved(from, current_);
}

std::string Query::fieldText(int column) const {
    requireOpen();
    if (rows_ == 0) throw DatabaseError("the result has no current record");
    return fieldText(current_, column);
}

std::string Query::fieldText(int row, int column) const {
    requireOpen();
    const int count = static_cast<int>(columns_.size());
    if (column < 0 || column >= count)
        throw DatabaseError("the result has no field " + std::to_string(column));
    if (row < 0 || row >= rows_) throw DatabaseError("the result has no row " + std::to_string(row));
    const Cell& cell = cells_[static_cast<std::size_t>(row) * count + column];
    switch (cell.kind) {
        case Kind::Null:
            return {};
        case Kind::Integer:
            return std::to_string(static_cast<long long>(cell.offset));
        case Kind::Inline:
            return arena_.substr(cell.offset, cell.size);
        case Kind::Deferred:
            return readBack(row, column);
    }
    return {};
}

std::string Query::readBack(int row, int column) const {
    const Column& info = columns_[column];
    auto found = readBackStatements_.find(column);
    if (found == readBackStatements_.end())
        found = readBackStatements_.emplace(column, Statement(connection_.handle(), info.readBackSql))
                    .first;
    Statement& stmt = found->second;
    stmt.reset();
    const Cell& key = cells_[static_cast<std::size_t>(row) * columns_.size() + info.keyColumn];
    if (key.kind != Kind::Integer) throw DatabaseError("the row has no key to read its text by");
    stmt.bindInt64(1, static_cast<long long>(key.offset));
    if (!stmt.step()) throw DatabaseError("the row is no longer in the database");
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
    std::string value(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), 0)));
    stmt.reset();
    return value;
}

void Query::notifyReset() {
    if (observer_) observer_->queryReset();
}

}  // namespace db
