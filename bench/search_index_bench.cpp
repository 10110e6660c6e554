// The indexed search against the engine's own LIKE scan, side by side in one run, on the built
// database and on synthetic ones made by repeating its rows with changed titles:
//   search_index_bench [database] [rows...]   (default: the built database; 35799 100000 300000)
// Prints, per size: the index's size against the texts' and its build time, then per keyword the
// p50 and p99 of the search (plan, open, count of rows and of the other names, as the handler runs
// it) and of the engine's LIKE, their ratio, and what counting the other names adds to the same
// search without it (at p99 and at p50). The databases, the indexes and a copy of the report go
// to a temporary folder, named at the end.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "book_search.h"
#include "db/connection.h"
#include "db/connection_string.h"
#include "db/ngram_index_file.h"
#include "db/query.h"
#include "db/statement.h"
#include "other_name_counts.h"
#include "search_statements.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Keyword {
    std::string kind;
    std::string text;
};

// The fixed keywords of each kind, and a seeded draw of substrings of the real texts.
std::vector<Keyword> keywords(sqlite3* db) {
    std::vector<Keyword> list = {{"one", "汤"},
                                 {"one", "芪"},
                                 {"two", "桂枝"},
                                 {"two", "黄芪"},
                                 {"four", "当归芍药"},
                                 {"four", "四君子汤"},
                                 {"ascii", "a"},
                                 {"terms", "黄芪 当归"},
                                 {"terms", "桂枝 芍药 甘草"},
                                 {"traditional", "當歸"},
                                 {"traditional", "黃芪建中湯"},
                                 {"none", "没有此方"},
                                 {"dense", "末每服三"},
                                 {"dense", "盏入生姜半分"},
                                 {"alias", "瓜蒌"},
                                 {"alias", "苏合香丸"},
                                 {"wildcard", "%"},
                                 {"wildcard", "桂_汤"},
                                 {"wildcard", "黄%汤"}};
    std::mt19937 random(20261218);
    db::Statement count(db, "SELECT count(*) FROM data");
    count.step();
    const int rows = sqlite3_column_int(count.get(), 0);
    db::Statement text(db, "SELECT 内容 FROM data WHERE 编号 = ?1");
    for (int length : {1, 2, 4, 6}) {
        for (int n = 0; n < 3; ++n) {
            text.reset();
            text.bindInt64(1, 1 + static_cast<long long>(random() % rows));
            if (!text.step()) continue;
            const std::u32string chars = [&] {
                std::u32string out;
                const auto* p = sqlite3_column_text(text.get(), 0);
                for (; p && *p;) {
                    char32_t c = *p++;
                    if (c >= 0xE0)
                        c = ((c & 0x0F) << 12) | ((p[0] & 0x3F) << 6) | (p[1] & 0x3F), p += 2;
                    else if (c >= 0xC0)
                        c = ((c & 0x1F) << 6) | (p[0] & 0x3F), p += 1;
                    out += c;
                }
                return out;
            }();
            if (chars.size() < 8) continue;
            const std::size_t at = random() % (chars.size() - length);
            std::string utf8;
            for (char32_t c : chars.substr(at, length)) {
                if (c < 0x80)
                    utf8 += static_cast<char>(c);
                else if (c < 0x800)
                    utf8 +=
                        {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
                else
                    utf8 += {static_cast<char>(0xE0 | (c >> 12)),
                             static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                             static_cast<char>(0x80 | (c & 0x3F))};
            }
            list.push_back({"random" + std::to_string(length), utf8});
        }
    }
    return list;
}

void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error ? error : "failed");
        std::exit(1);
    }
}

// The real rows repeated, each copy's titles marked with its number, up to `rows` rows.
void makeDatabase(const std::string& source, const std::string& path, int rows) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    exec(db,
         "PRAGMA page_size = 65536; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
         "CREATE TABLE data (编号 INTEGER PRIMARY KEY, 标题 TEXT(255), 内容 TEXT);");
    char* attach = sqlite3_mprintf("ATTACH %Q AS source", source.c_str());
    exec(db, attach);
    sqlite3_free(attach);
    exec(db,
         "INSERT INTO data SELECT copy * (SELECT max(编号) FROM source.data) + 编号,"
         " CASE copy WHEN 0 THEN 标题 ELSE 标题 || '之' || copy END, 内容"
         " FROM (WITH RECURSIVE c(copy) AS (SELECT 0 UNION ALL SELECT copy + 1 FROM c LIMIT 20)"
         " SELECT copy FROM c), source.data ORDER BY copy, 编号 LIMIT " +
             std::to_string(rows));
    exec(db, "DETACH source");
    sqlite3_close(db);
}

double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    const std::size_t at =
        std::min(samples.size() - 1, static_cast<std::size_t>(p * samples.size()));
    return samples[at];
}

std::vector<double> timed(int repeats, const std::function<void()>& run) {
    std::vector<double> ms;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return ms;
}

int engineLike(sqlite3* db, const std::string& keyword) {
    db::Statement stmt(db, "Select * from data where 标题 like ?1 or 内容 like ?1");
    stmt.bindText(1, "%" + keyword + "%");
    int rows = 0;
    while (stmt.step()) ++rows;
    return rows;
}

void runQuery(db::Query& query, const search::Statement& statement) {
    query.close();
    query.setSql(statement.sql);
    for (std::size_t i = 0; i < statement.parameters.size(); ++i)
        query.bindText(static_cast<int>(i) + 1, statement.parameters[i]);
    query.open();
}

}  // namespace

int main(int argc, char** argv) {
    std::string source = BUILT_DATABASE;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::atoi(argv[i]) > 0)
            sizes.push_back(std::atoi(argv[i]));
        else
            source = argv[i];
    }
    if (sizes.empty()) sizes = {35799, 100000, 300000};
    char folderName[] = "/tmp/search-index-bench-XXXXXX";
    const fs::path folder = mkdtemp(folderName);
    std::FILE* report = std::fopen((folder / "report.txt").c_str(), "w");
    auto say = [&](const char* format, auto... values) {
        std::printf(format, values...);
        std::fprintf(report, format, values...);
        std::fflush(stdout);
    };
    const search::SearchPlanner& planner = search::bookSearchPlanner();
    // The same keywords at every size: drawn from the real rows.
    sqlite3* real = nullptr;
    sqlite3_open_v2(source.c_str(), &real, SQLITE_OPEN_READONLY, nullptr);
    const std::vector<Keyword> drawn = keywords(real);
    sqlite3_close(real);

    for (int size : sizes) {
        const std::string path =
            (folder / ("remedies-" + std::to_string(size) + ".sqlite")).string();
        makeDatabase(source, path, size);
        const auto buildStart = Clock::now();
        const std::string index = db::indexDatabaseFile(path, {"data", "编号", {"标题", "内容"}});
        const double buildSeconds =
            std::chrono::duration<double>(Clock::now() - buildStart).count();
        std::ofstream(folder / ("search_index-" + std::to_string(size) + ".bin"), std::ios::binary)
            .write(index.data(), static_cast<std::streamsize>(index.size()));

        db::Connection connection;
        connection.setConnectionString("Data Source=" + db::quoteConnectionValue(path));
        connection.setSearchIndex(std::as_bytes(std::span(index.data(), index.size())));
        db::Query query(connection);
        sqlite3* engine = connection.handle();
        db::Statement textBytes(
            engine,
            "SELECT sum(length(CAST(标题 AS BLOB)) + length(CAST(内容 AS BLOB))) FROM data");
        textBytes.step();
        const long long texts = sqlite3_column_int64(textBytes.get(), 0);
        say("\n== %d rows: index %zu bytes, texts %lld bytes (index/texts %.2f), index built in "
            "%.2f s\n",
            size, index.size(), texts, static_cast<double>(index.size()) / texts, buildSeconds);
        say("%-12s %-16s %7s %9s %9s %9s %9s %9s %8s %8s\n", "kind", "keyword", "rows", "ours p50",
            "ours p99", "LIKE p50", "LIKE p99", "p99 ratio", "names+", "at p50");

        const search::Engine where{true, connection.likePatternLimit()};
        // Round after round over all the keywords, as a user goes from one to the next, so that
        // no search finds the rows of its own last run still at hand: once as the handler runs it,
        // the other names counted, then once more without them. The scans (the engine's LIKE,
        // and our own for wildcards) take a few rounds only.
        constexpr int kRounds = 200;
        const int scanRounds = size > 100000 ? 5 : 10;
        const std::size_t n = drawn.size();
        std::vector<std::vector<double>> ours(n), bare(n), like(n);
        std::vector<int> rows(n), bareRows(n), likeRows(n);
        for (int round = 0; round < kRounds; ++round) {
            for (std::size_t i = 0; i < n; ++i) {
                const std::string& keyword = drawn[i].text;
                if (round >= scanRounds && !planner.plan(keyword, where).literal) continue;
                ours[i].push_back(timed(1, [&] {
                    const search::SearchPlan plan = planner.plan(keyword, where);
                    runQuery(query, plan.statement);
                    rows[i] = query.recordCount();
                    search::countOtherNames(connection, planner, plan, where);
                })[0]);
                if (round < scanRounds)
                    like[i].push_back(
                        timed(1, [&] { likeRows[i] = engineLike(engine, keyword); })[0]);
            }
            for (std::size_t i = 0; i < n; ++i) {
                const std::string& keyword = drawn[i].text;
                if (round >= scanRounds && !planner.plan(keyword, where).literal) continue;
                bare[i].push_back(timed(1, [&] {
                    const search::SearchPlan plan = planner.plan(keyword, where);
                    runQuery(query, plan.countsOtherNames ? search::statements::indexed(plan.terms)
                                                          : plan.statement);
                    bareRows[i] = query.recordCount();
                })[0]);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            const search::SearchPlan plan = planner.plan(drawn[i].text, where);
            // A single literal form must find exactly what LIKE finds.
            const bool comparable =
                plan.literal && plan.terms.size() == 1 && plan.terms[0].size() == 1;
            const double ourP99 = percentile(ours[i], 0.99), likeP99 = percentile(like[i], 0.99);
            const auto added = [&](double p) {
                return 100 * (percentile(ours[i], p) / percentile(bare[i], p) - 1);
            };
            say("%-12s %-16s %7d %8.3fms %8.3fms %8.1fms %8.1fms %9.4f %7.1f%% %7.1f%%%s\n",
                drawn[i].kind.c_str(), drawn[i].text.c_str(), rows[i], percentile(ours[i], 0.5),
                ourP99, percentile(like[i], 0.5), likeP99, ourP99 / likeP99, added(0.99),
                added(0.5),
                comparable && rows[i] != likeRows[i] ? "  ROWS DIFFER FROM LIKE"
                : rows[i] != bareRows[i]             ? "  ROWS DIFFER WITHOUT THE NAMES"
                                                     : "");
        }
        fs::remove(path);
    }
    std::fclose(report);
    std::printf("\nreport and indexes in %s\n", folder.c_str());
}
