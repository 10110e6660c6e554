#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file_lock.h"

struct sqlite3;

namespace db {

class MappedFile;
class NgramIndex;
class NgramRows;
class Query;

// A read-only connection to one SQLite file, named by "Data Source=" in its connection string.
// It opens on first use and holds the file's shared lock while open, unless it shares the lock
// of the file's writer.
class Connection {
  public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Accepted only while the connection is closed. With `writersLock`, the lock that the file's
    // writer holds on it, the connection takes no lock of its own and opens the file only while
    // the path still names that locked file: the file then stays locked without a gap from its
    // writing until its removal.
    void setConnectionString(std::string connectionString,
                             std::shared_ptr<const FileLock> writersLock = nullptr);
    const std::string& connectionString() const { return connectionString_; }

    void open();
    // Closes every query on this connection first, so that the file is released at once.
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // The engine's handle, opening the connection if needed.
    sqlite3* handle();

    // The search index of this database (see ngram_search.h), read in place from `bytes`, which
    // outlive the connection. Accepted only while closed; throws DatabaseError when the bytes are
    // not an index. The caller has checked that it was built from this very file, so every key it
    // gives is a row of the file and every place it gives holds the row's text; opening maps the
    // file read-only to read them there.
    void setSearchIndex(std::span<const std::byte> bytes);
    bool hasSearchIndex() const { return searchIndex_ != nullptr; }

    // For a query of ngram_search: how many more rows than its own each of its wider searches
    // finds (see encodeNgramSearch), beside the rows of its search when that ran last.
    // Throws DatabaseError without a search index, or for a malformed query.
    std::vector<std::int64_t> widerSearchCounts(std::string_view query);

    // The longest LIKE pattern, in bytes, that the engine accepts on this connection.
    std::size_t likePatternLimit();

    // The one number a statement of count(*) gives, counted again only after the file changed
    // (another connection wrote it): a whole table's count walks all of an index.
    std::int64_t count(const std::string& countSql);

  private:
    friend class Query;
    void attach(Query* query);
    void detach(Query* query);
    // The rows of the search index, while open; null without an index.
    NgramRows* searchRows() const { return searchRows_.get(); }

    struct Closer {
        void operator()(sqlite3* db) const;
    };

    std::string connectionString_;
    std::shared_ptr<const FileLock> writersLock_;
    std::unique_ptr<NgramIndex> searchIndex_;
    std::optional<FileLock> lock_;
    std::unique_ptr<MappedFile> databaseBytes_;  // while open with a search index
    std::unique_ptr<sqlite3, Closer> db_;
    // Read by the engine's table-valued functions; dropped before the engine closes, since it
    // holds a statement of its own.
    std::unique_ptr<NgramRows> searchRows_;
    std::vector<Query*> queries_;
    struct Count {
        std::int64_t dataVersion = 0;
        std::int64_t rows = 0;
    };
    std::map<std::string, Count, std::less<>> counts_;  // while open
};

}  // namespace db
