// Search and Refresh on the built database, through our data layer and straight through SQLite's
// C API, side by side:  search_bench [database]  (default: the one this build embeds)
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "db/connection.h"
#include "db/connection_string.h"
#include "db/query.h"

namespace {

// Read by both benchmark functions when they run, so main must set it before
// RunSpecifiedBenchmarks.
std::string databasePath = BUILT_DATABASE;
// Both places use ?1, so one bind fills the two of them.
constexpr char kSearch[] = "Select * from data where 标题 like ?1 or 内容 like ?1";
constexpr char kListAll[] = "Select * from data";

struct Keyword {
    const char* label;
    const char* text;
};
constexpr Keyword kKeywords[] = {{"one_char", "参"},         {"two_chars", "人参"},
                                 {"four_chars", "四君子汤"}, {"ascii_word", "abc"},
                                 {"no_match", "没有此方"},   {"percent", "%"}};

// Connecting stays outside the timed loop; setting the SQL, binding, opening and counting are
// inside it. A null keyword means the statement has no parameter to bind.
void ours(benchmark::State& state, const char* sql, const char* keyword) {
    db::Connection connection;
    connection.setConnectionString("Data Source=" + db::quoteConnectionValue(databasePath));
    db::Query query(connection);
    for (auto _ : state) {
        query.setSql(sql);
        if (keyword) query.bindText(1, std::string("%") + keyword + "%");
        query.open();
        benchmark::DoNotOptimize(query.recordCount());
    }
}

// The baseline prepares and finalizes its statement in every iteration and steps through all the
// rows, but reads no column, so it bears no cost of fetching values.
void engine(benchmark::State& state, const char* sql, const char* keyword) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        // SQLITE_STATIC makes SQLite keep the pointer without copying the text, so the pattern
        // must live until the statement is finalized.
        const std::string pattern = keyword ? std::string("%") + keyword + "%" : "";
        if (keyword) sqlite3_bind_text(stmt, 1, pattern.c_str(), -1, SQLITE_STATIC);
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) ++rows;
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has taken the benchmark library's own flags out of argv by now, so what is left
    // first is the database path. Reading argv before that call could mistake a flag for it.
    if (argc > 1) databasePath = argv[1];
    for (const Keyword& k : kKeywords) {
        // Each keyword's two runs are registered one after the other, which puts the figures to
        // compare on neighbouring lines.
        benchmark::RegisterBenchmark((std::string("search/") + k.label + "/sqlite").c_str(), engine,
                                     kSearch, k.text);
        benchmark::RegisterBenchmark((std::string("search/") + k.label + "/ours").c_str(), ours,
                                     kSearch, k.text);
    }
    benchmark::RegisterBenchmark("refresh/sqlite", engine, kListAll, nullptr);
    benchmark::RegisterBenchmark("refresh/ours", ours, kListAll, nullptr);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
