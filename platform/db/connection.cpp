#include "connection.h"

#include <sqlite3.h>

#include <algorithm>

#include "connection_string.h"
#include "database_error.h"
#include "mapped_file.h"
#include "ngram_index.h"
#include "ngram_rows.h"
#include "ngram_search.h"
#include "query.h"
#include "statement.h"
#include "unbounded_like.h"

namespace db {

void Connection::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

Connection::Connection() = default;

Connection::~Connection() { close(); }

void Connection::setConnectionString(std::string connectionString,
                                     std::shared_ptr<const FileLock> writersLock) {
    if (isOpen())
        throw DatabaseError("the connection string cannot change while the connection is open");
    connectionString_ = std::move(connectionString);
    writersLock_ = std::move(writersLock);
}

void Connection::setSearchIndex(std::span<const std::byte> bytes) {
    if (isOpen())
        throw DatabaseError("the search index cannot change while the connection is open");
    searchIndex_ = std::make_unique<NgramIndex>(bytes);
}

void Connection::open() {
    if (isOpen()) return;
    const std::optional<std::string> path = connectionValue(connectionString_, "Data Source");
    if (!path || path->empty()) throw DatabaseError("the connection string names no Data Source");

    // Lock before the engine reads anything, so a file that another copy is still writing is
    // never opened.
    std::optional<FileLock> lock;
    if (writersLock_ == nullptr)
        lock.emplace(*path, FileLock::Mode::Shared);
    else if (writersLock_->path() != *path || !writersLock_->namesLockedFile())
        throw DatabaseError(*path + " is no longer the file that was written");
    // Mapped before the engine opens it, so that closing our descriptor drops none of the
    // engine's locks on the file.
    std::unique_ptr<MappedFile> bytes;
    if (searchIndex_) {
        bytes = std::make_unique<MappedFile>(*path);
        if (bytes->bytes().size() != searchIndex_->databaseSize())
            throw DatabaseError(*path + " is not the file its search index was built from");
    }
    sqlite3* raw = nullptr;
    // One thread uses a connection, so the engine need not lock it on every call.
    const int rc =
        sqlite3_open_v2(path->c_str(), &raw,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    std::unique_ptr<sqlite3, Closer> opened(raw);
    if (rc != SQLITE_OK)
        throw DatabaseError(raw ? sqlite3_errmsg(raw) : "out of memory opening the database");
    sqlite3_extended_result_codes(raw, 1);
    // Reading the schema now turns a damaged file into a failure of open, not of a later query.
    Statement probe(raw, "SELECT count(*) FROM sqlite_schema");
    probe.step();
    // Searches through the index read rows all over the file: the engine keeps the pages it has
    // read (up to 256 MiB, allocated as they come) instead of reading each again and again.
    Statement cache(raw, "PRAGMA cache_size = -262144");
    cache.step();
    // The file never changes while it is open (ours, locked, read-only): the engine reads its
    // pages in place through a mapping of all of it (as far as the engine allows) instead of
    // copying each into its cache, so a count over an index costs no copy of the index.
    Statement mapping(raw, "PRAGMA mmap_size = 1099511627776");
    mapping.step();
    registerUnboundedLike(raw);
    std::unique_ptr<NgramRows> searchRows;
    if (searchIndex_) {
        searchRows = std::make_unique<NgramRows>(raw, *searchIndex_, bytes->bytes());
        registerNgramSearch(raw, *searchRows);
    }

    if (lock) lock_.emplace(std::move(*lock));
    databaseBytes_ = std::move(bytes);
    db_ = std::move(opened);
    searchRows_ = std::move(searchRows);
}

void Connection::close() {
    for (Query* query : std::vector<Query*>(queries_)) query->close();
    counts_.clear();
    searchRows_.reset();
    db_.reset();
    databaseBytes_.reset();
    lock_.reset();
}

std::vector<std::int64_t> Connection::widerSearchCounts(std::string_view query) {
    open();
    if (!searchRows_) throw DatabaseError("the connection has no search index");
    return searchRows_->widerCounts(query);
}

std::int64_t Connection::count(const std::string& countSql) {
    sqlite3* db = handle();
    Statement version(db, "PRAGMA data_version");
    version.step();
    const std::int64_t dataVersion = sqlite3_column_int64(version.get(), 0);
    const auto known = counts_.find(countSql);
    if (known != counts_.end() && known->second.dataVersion == dataVersion)
        return known->second.rows;
    Statement count(db, countSql);
    count.step();
    const std::int64_t rows = sqlite3_column_int64(count.get(), 0);
    counts_[countSql] = {dataVersion, rows};
    return rows;
}

sqlite3* Connection::handle() {
    open();
    return db_.get();
}

std::size_t Connection::likePatternLimit() {
    return static_cast<std::size_t>(sqlite3_limit(handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1));
}

void Connection::attach(Query* query) { queries_.push_back(query); }

void Connection::detach(Query* query) { std::erase(queries_, query); }

}  // namespace db
