// Builds an SQLite file from an SQL script: sql_to_sqlite script.sql out.db
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s script.sql out.db\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream script;
    script << in.rdbuf();
    // sqlite3_open would reuse an existing file and run the script on top of its old tables, so
    // the previous output goes first. An unreadable script has already returned by now and leaves
    // that output in place.
    std::remove(argv[2]);
    sqlite3* db = nullptr;
    int rc = sqlite3_open(argv[2], &db);
    char* error = nullptr;
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, script.str().c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", argv[2], error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        sqlite3_close(db);
        // A script that fails halfway leaves no partly filled database behind.
        std::remove(argv[2]);
        return 1;
    }
    sqlite3_close(db);
    return 0;
}
