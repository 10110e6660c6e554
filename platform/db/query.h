#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "statement.h"

namespace db {

class Connection;
struct SingleTableSelect;

// Told what changed, so that a view can follow the query.
class QueryObserver {
  public:
    // Opened or closed: rows and columns may all differ.
    virtual void queryReset() = 0;
    virtual void currentRecordMoved(int from, int to) = 0;

  protected:
    ~QueryObserver() = default;
};

// A query with a client-side static cursor: opening runs the statement to its end and keeps
// the result, so the count, the current record and every move are answered without the engine.
// The texts of a table's rows are not copied: the row's key is kept and a text is read back from
// the (read-only, locked) file when somebody asks for it. Where every column can be read back so,
// opening asks the engine for the keys alone, which an index can answer without the texts; for
// all of a table's rows it asks only for their count, and the keys are read as rows are looked at
// (the file cannot change while it is open, so they are the keys the statement would give).
// Where the keys are the rows of the connection's search index (ngram_search.h), the index's
// ascending list is the engine's answer, and the engine is not asked at all.
class Query {
  public:
    explicit Query(Connection& connection);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Any change of the SQL text closes the query and forgets the bound values.
    void setSql(std::string sql);
    const std::string& sql() const { return sql_; }
    // Binds a text to the 1-based parameter `index`, used from the next open on.
    void bindText(int index, std::string value);

    // Opens the connection if needed; the current record is then the first row.
    void open();
    // Harmless when already closed.
    void close();
    bool isOpen() const { return open_; }

    int fieldCount() const;
    std::string fieldName(int column) const;
    int recordCount() const;
    // True right after opening exactly when the result is empty, and after a move forward that
    // ran into the last row.
    bool atEnd() const;
    // The 0-based row of the current record.
    int recordNumber() const;
    // Moves the current record by n rows, stopping at the first and last rows.
    void moveBy(int n);
    // The current record's column as its full text; a null gives empty text.
    std::string fieldText(int column) const;
    std::string fieldText(int row, int column) const;

    void setObserver(QueryObserver* observer) { observer_ = observer; }

  private:
    enum class Kind : std::uint8_t { Null, Integer, Inline, Deferred };
    struct Cell {
        std::uint64_t offset;  // into the arena; the value itself for an integer
        std::uint32_t size;
        Kind kind;
    };
    struct Column {
        std::string name;
        bool isKey = false;  // the row's key, by which the deferred columns are read back
        int keyColumn = -1;  // result column holding the row's key, for deferred reads
        std::string readBackSql;
    };

    void requireOpen() const;
    void bindParameters(Statement& stmt) const;
    void describeColumns(sqlite3_stmt* stmt);
    void storeRow(sqlite3_stmt* stmt);
    void fetchThrough(int row) const;
    bool searchesTheIndex(const SingleTableSelect& shape, const std::string& keyName,
                          const char* schema) const;
    std::string readBack(long long key, int column) const;
    void notifyReset();

    Connection& connection_;
    std::string sql_;
    std::map<int, std::string> parameters_;
    bool open_ = false;
    std::vector<Column> columns_;
    std::string keysSql_;      // the statement that finds the rows' keys alone, when that is enough
    std::string countSql_;     // counts the rows when they are all of a table's
    int searchParameter_ = 0;  // the parameter holding the search, when the index answers
    mutable std::optional<Statement> pendingKeys_;  // the rest of the keys, not yet read
    // The rows' keys when every column is the key or read back by it, filled as far as rows
    // have been looked at when they are read on demand; otherwise every cell of every row.
    mutable std::vector<long long> keys_;
    std::vector<Cell> cells_;
    std::string arena_;
    int rows_ = 0;
    int current_ = 0;
    bool atEnd_ = true;
    mutable std::map<int, Statement> readBackStatements_;
    QueryObserver* observer_ = nullptr;
};

}  // namespace db
