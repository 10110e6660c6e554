// Makes a remedy database `factor` times the size of the given one, for the start-up benchmark:
// every row is repeated with its title changed, so the listing grows as real data would.
//   make_larger_database built.sqlite larger.sqlite 4
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// sqlite3_close refuses while a statement is still open, so every statement must be finalized
// before the connection goes.
struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

// An empty table still yields one row, holding NULL, which reads as 0; the copying passes then
// select nothing.
long long lastNumber(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, "SELECT max(编号) FROM data", -1, &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, Finalizer> stmt(raw);
    if (rc != SQLITE_OK || sqlite3_step(stmt.get()) != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
    return sqlite3_column_int64(stmt.get(), 0);
}

void run(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The message belongs to the caller, so its text is copied and the buffer freed before the
        // throw.
        const std::string cause = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw std::runtime_error(cause);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number, so that is refused too; a factor of 1 leaves a
    // plain copy.
    if (argc != 4 || std::atoi(argv[3]) < 1) {
        std::fprintf(stderr, "usage: %s <database> <larger database> <factor>\n", argv[0]);
        return 2;
    }
    const std::string output = argv[2];
    const std::string partial = output + ".partial";
    try {
        std::filesystem::copy_file(argv[1], partial,
                                   std::filesystem::copy_options::overwrite_existing);
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open(partial.c_str(), &raw);
        // A failed open usually still returns a handle, which holds the error text and needs
        // closing, so it is owned before rc is checked.
        std::unique_ptr<sqlite3, Closer> db(raw);
        if (rc != SQLITE_OK) throw std::runtime_error(raw ? sqlite3_errmsg(raw) : "out of memory");
        run(db.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;");
        // Taken before the first insert, so that each pass copies the original rows alone: 100
        // rows and factor 4 make three passes of 100, 400 in all. Without this bound each pass
        // would double the table, to 800.
        const std::string original = std::to_string(lastNumber(db.get()));
        for (int copy = 1; copy < std::atoi(argv[3]); ++copy)
            run(db.get(), "INSERT INTO data (标题, 内容) SELECT 标题 || '（" +
                              std::to_string(copy) +
                              "）', 内容 FROM data WHERE 编号 <= " + original);
        run(db.get(), "COMMIT;");
        db.reset();
        // The output name appears only once the data is committed and the connection closed; a
        // failure earlier leaves an existing output as it was.
        std::filesystem::rename(partial, output);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", output.c_str(), failure.what());
        std::filesystem::remove(partial);
        return 1;
    }
    return 0;
}
