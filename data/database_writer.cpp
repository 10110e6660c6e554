/*
 * Turns a list of records into a finished SQLite file and a tab-separated list of their sources.
 * Rows go through one prepared insert inside a single transaction, and the database takes its
 * final name only after it has closed without error. Any failing SQLite call throws, so a failure
 * before the rename leaves an earlier output untouched. The source list is written last, numbered
 * in step with the rows.
 */
#include "database_writer.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace remedies {
namespace {

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// The message comes from the connection's latest error, so call this before any other call on
// `db`.
void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

}  // namespace

void writeDatabase(const std::vector<Record>& records, const std::string& output) {
    const std::string partial = output + ".partial";
    // A leftover from a failed run would already hold table data, and CREATE TABLE would fail.
    std::filesystem::remove(partial);
    Database db;
    {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open(partial.c_str(), &raw);
        // SQLite can hand back a handle even when opening fails; owning it before the check lets
        // the throw close it.
        db.reset(raw);
        check(rc, db.get(), "cannot create the database");
    }
    // The page size must be set before the first table exists. BEGIN stays open until the COMMIT
    // below.
    check(
        sqlite3_exec(db.get(),
                     "PRAGMA page_size=65536; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE TABLE data (编号 INTEGER PRIMARY KEY, 标题 TEXT(255), 内容 TEXT);"
                     // The listing counts and keys its rows from this index, never reading a text.
                     "CREATE INDEX data_listing ON data (编号, 标题);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr),
        db.get(), "cannot create table data");
    Statement insert;
    {
        sqlite3_stmt* raw = nullptr;
        const int rc =
            sqlite3_prepare_v2(db.get(), "INSERT INTO data VALUES (?1, ?2, ?3)", -1, &raw, nullptr);
        insert.reset(raw);
        check(rc, db.get(), "cannot prepare the insert");
    }
    long long number = 0;
    for (const Record& record : records) {
        check(sqlite3_bind_int64(insert.get(), 1, ++number), db.get(), "bind");
        // SQLITE_STATIC makes no copy: the record's text must stay unchanged until the step has
        // run. Lengths are bytes, not characters.
        check(sqlite3_bind_text(insert.get(), 2, record.title.data(),
                                static_cast<int>(record.title.size()), SQLITE_STATIC),
              db.get(), "bind");
        check(sqlite3_bind_text(insert.get(), 3, record.content.data(),
                                static_cast<int>(record.content.size()), SQLITE_STATIC),
              db.get(), "bind");
        check(sqlite3_step(insert.get()), db.get(), "cannot insert a record");
        // A stepped statement must be reset before it can be bound again.
        check(sqlite3_reset(insert.get()), db.get(), "reset");
    }
    // sqlite3_close refuses with SQLITE_BUSY while a statement is still open.
    insert.reset();
    check(sqlite3_exec(db.get(), "COMMIT;", nullptr, nullptr, nullptr), db.get(), "cannot commit");
    // Released from its owner so that the result can be checked and the handle is not closed
    // twice.
    const int closed = sqlite3_close(db.release());
    if (closed != SQLITE_OK)
        throw std::runtime_error("cannot close the database: " +
                                 std::string(sqlite3_errstr(closed)));
    std::filesystem::rename(partial, output);

    // Where each record was read, for the review tool; not part of the database.
    std::ofstream sources(output + ".sources", std::ios::binary | std::ios::trunc);
    number = 0;
    for (const Record& record : records)
        sources << ++number << '\t' << record.sourceFile << '\t' << record.firstLine << '\t'
                << record.lastLine << '\n';
    // Closing flushes the buffer, so the test below also catches a late write error.
    sources.close();
    if (!sources) throw std::runtime_error("cannot write " + output + ".sources");
}

}  // namespace remedies
