#include "query.h"

#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "connection.h"
#include "database_error.h"
#include "ngram_index.h"
#include "ngram_rows.h"
#include "ngram_search.h"
#include "single_table_select.h"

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

// True when `column` is the table's rowid under a name of its own: a sole INTEGER PRIMARY KEY
// that is not backed by an index of its own (as a descending key or a table without rowids is).
// Such a key names exactly one row and is never null.
bool isRowidAlias(sqlite3* db, const char* schema, const char* table, const char* column) {
    const char* declaredType = nullptr;
    int primaryKey = 0;
    if (sqlite3_table_column_metadata(db, schema, table, column, &declaredType, nullptr, nullptr,
                                      &primaryKey, nullptr) != SQLITE_OK)
        return false;
    if (!primaryKey || declaredType == nullptr || strcasecmp(declaredType, "INTEGER") != 0)
        return false;
    const std::string where = quoteIdentifier(schema) + ".";
    Statement info(db, "PRAGMA " + where + "table_info(" + quoteIdentifier(table) + ")");
    int keyColumns = 0;
    while (info.step()) keyColumns += sqlite3_column_int(info.get(), 5) > 0 ? 1 : 0;
    if (keyColumns != 1) return false;
    Statement indexes(db, "PRAGMA " + where + "index_list(" + quoteIdentifier(table) + ")");
    while (indexes.step()) {
        const auto* origin = reinterpret_cast<const char*>(sqlite3_column_text(indexes.get(), 3));
        if (origin && std::strcmp(origin, "pk") == 0) return false;
    }
    return true;
}

bool sameName(const char* a, const std::string& b) { return a && strcasecmp(a, b.c_str()) == 0; }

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
    bindParameters(stmt);
    describeColumns(stmt.get());
    if (keysSql_.empty()) {
        while (stmt.step()) storeRow(stmt.get());
        rows_ = static_cast<int>(cells_.size() / std::max<std::size_t>(columns_.size(), 1));
    } else if (searchParameter_ > 0) {
        // An unbound parameter is NULL, which no query equals.
        const auto search = parameters_.find(searchParameter_);
        if (search != parameters_.end()) {
            const NgramRows::Keys& keys = connection_.searchRows()->rowsOf(search->second);
            keys_.assign(keys.begin(), keys.end());
        }
        rows_ = static_cast<int>(keys_.size());
    } else {
        // Every column is the key or read back by it: the engine need only find the keys, which
        // it can do from an index without touching the rows' texts.
        Statement keys(db, keysSql_);
        bindParameters(keys);
        if (countSql_.empty()) {
            while (keys.step()) keys_.push_back(sqlite3_column_int64(keys.get(), 0));
            rows_ = static_cast<int>(keys_.size());
        } else {
            // All of a table's rows: the engine counts them from its smallest index, and the keys
            // are read only as far as somebody looks.
            rows_ = static_cast<int>(connection_.count(countSql_));
            pendingKeys_.emplace(std::move(keys));
        }
    }
    current_ = 0;
    atEnd_ = rows_ == 0;
    open_ = true;
    notifyReset();
}

void Query::bindParameters(Statement& stmt) const {
    for (const auto& [index, value] : parameters_) stmt.bindText(index, value);
}

void Query::close() {
    pendingKeys_.reset();
    readBackStatements_.clear();
    columns_.clear();
    // The buffers keep their room for the next result, which is most often as large.
    keys_.clear();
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

// A column's value is read back by its row's key only where that is provably the value the
// statement gives: a stored column of the one table that every result row is made from, beside
// that table's rowid in the same row. Joins, compounds, views and sub-selects in the result never
// qualify, because the same column of the same table could there come from another row or from
// no row at all.
void Query::describeColumns(sqlite3_stmt* stmt) {
    sqlite3* db = sqlite3_db_handle(stmt);
    const int count = sqlite3_column_count(stmt);
    columns_.resize(count);
    keysSql_.clear();
    countSql_.clear();
    searchParameter_ = 0;
    for (int i = 0; i < count; ++i) columns_[i].name = sqlite3_column_name(stmt, i);

    const std::optional<SingleTableSelect> shape = readSingleTableSelect(sql_);
    if (!shape || !shape->plainColumns) return;
    // A view of that name would give the origin of its own columns, not the rows it yields.
    if (sqlite3_table_column_metadata(db, shape->schema.empty() ? nullptr : shape->schema.c_str(),
                                      shape->table.c_str(), nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr) != SQLITE_OK)
        return;
    auto fromTheTable = [&](int i) {
        return sqlite3_column_origin_name(stmt, i) &&
               sameName(sqlite3_column_table_name(stmt, i), shape->table) &&
               (shape->schema.empty() ||
                sameName(sqlite3_column_database_name(stmt, i), shape->schema));
    };

    int key = 0;
    while (key < count &&
           !(fromTheTable(key) && isRowidAlias(db, sqlite3_column_database_name(stmt, key),
                                               sqlite3_column_table_name(stmt, key),
                                               sqlite3_column_origin_name(stmt, key))))
        ++key;
    if (key == count) return;
    const std::string keyName = sqlite3_column_origin_name(stmt, key);
    const std::string table = quoteIdentifier(sqlite3_column_database_name(stmt, key)) + "." +
                              quoteIdentifier(sqlite3_column_table_name(stmt, key));

    bool allByKey = true;
    for (int i = 0; i < count; ++i) {
        if (!fromTheTable(i)) {
            allByKey = false;
            continue;
        }
        const char* origin = sqlite3_column_origin_name(stmt, i);
        if (strcasecmp(origin, keyName.c_str()) == 0) {
            columns_[i].isKey = true;
            continue;
        }
        columns_[i].keyColumn = key;
        columns_[i].readBackSql = "SELECT " + quoteIdentifier(origin) + " FROM " + table +
                                  " WHERE " + quoteIdentifier(keyName.c_str()) + " = ?1";
    }
    // The same FROM and WHERE with the key as the only result column give the same rows in the
    // same order. Renamed columns keep the statement as written, since its WHERE may name them.
    if (allByKey && !shape->renamesColumns && !shape->distinct && shape->filterOnly)
        keysSql_ =
            "SELECT " + quoteIdentifier(keyName.c_str()) + " " + sql_.substr(shape->fromOffset);
    if (!keysSql_.empty() && shape->wholeTable)
        countSql_ = "SELECT count(*) " + sql_.substr(shape->fromOffset);
    if (!keysSql_.empty() &&
        searchesTheIndex(*shape, keyName, sqlite3_column_database_name(stmt, key)))
        searchParameter_ = shape->whereKeyIn->parameter;
}

// WHERE key IN (SELECT rowkey FROM ngram_search WHERE query = ?N) over the indexed table of the
// file itself, with no table of that name hiding the function: the rows are those of the index's
// answer, every key of which is a row of the file.
bool Query::searchesTheIndex(const SingleTableSelect& shape, const std::string& keyName,
                             const char* schema) const {
    const NgramRows* rows = connection_.searchRows();
    if (rows == nullptr || !shape.whereKeyIn || !sameName(schema, "main")) return false;
    const SingleTableSelect::KeyInSelect& in = *shape.whereKeyIn;
    const IndexedTable& indexed = rows->index().table();
    return sameName(in.column.c_str(), keyName) && sameName(in.source.c_str(), kNgramSearch) &&
           sameName(in.result.c_str(), kNgramSearchResult) &&
           sameName(in.argument.c_str(), kNgramSearchQuery) &&
           sameName(shape.table.c_str(), indexed.table) && sameName(keyName.c_str(), indexed.key) &&
           sqlite3_table_column_metadata(connection_.handle(), nullptr, kNgramSearch, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr) != SQLITE_OK;
}

void Query::fetchThrough(int row) const {
    if (!pendingKeys_) return;
    while (keys_.size() <= static_cast<std::size_t>(row) && pendingKeys_->step())
        keys_.push_back(sqlite3_column_int64(pendingKeys_->get(), 0));
    if (keys_.size() >= static_cast<std::size_t>(rows_)) pendingKeys_.reset();
    if (keys_.size() <= static_cast<std::size_t>(row))
        throw DatabaseError("the table changed while its rows were listed");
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
            cells_.push_back(
                {static_cast<std::uint64_t>(sqlite3_value_int64(value)), 0, Kind::Integer});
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
    if (row < 0 || row >= rows_)
        throw DatabaseError("the result has no row " + std::to_string(row));
    if (!keysSql_.empty()) {
        fetchThrough(row);
        const long long key = keys_[static_cast<std::size_t>(row)];
        return columns_[column].isKey ? std::to_string(key) : readBack(key, column);
    }
    const Cell& cell = cells_[static_cast<std::size_t>(row) * count + column];
    switch (cell.kind) {
        case Kind::Null:
            return {};
        case Kind::Integer:
            return std::to_string(static_cast<long long>(cell.offset));
        case Kind::Inline:
            return arena_.substr(cell.offset, cell.size);
        case Kind::Deferred: {
            const Cell& key =
                cells_[static_cast<std::size_t>(row) * count + columns_[column].keyColumn];
            if (key.kind != Kind::Integer)
                throw DatabaseError("the row has no key to read its text by");
            return readBack(static_cast<long long>(key.offset), column);
        }
    }
    return {};
}

std::string Query::readBack(long long key, int column) const {
    const Column& info = columns_[column];
    auto found = readBackStatements_.find(column);
    if (found == readBackStatements_.end())
        found =
            readBackStatements_.emplace(column, Statement(connection_.handle(), info.readBackSql))
                .first;
    Statement& stmt = found->second;
    stmt.reset();
    stmt.bindInt64(1, key);
    if (!stmt.step()) throw DatabaseError("the row is no longer in the database");
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
    std::string value(bytes ? bytes : "",
                      static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), 0)));
    stmt.reset();
    return value;
}

void Query::notifyReset() {
    if (observer_) observer_->queryReset();
}

}  // namespace db
