// The search, side by side in one run, on the built database and on synthetic ones made by
// repeating its rows with changed titles:
//   search_index_bench [database] [rows...]   (default: the built database; 35799 100000 300000)
// Prints, per size, two views of the same keywords:
// - the search module: the index's size against the texts' and its build time, then per keyword
//   the p50 and p99 of the search (plan, open, count of rows and of the other names) and of the
//   engine's LIKE, their ratio, and what counting the other names adds to the same search
//   without it (at p99 and at p50);
// - the program's window (offscreen) on the same database and index: the Search button's handler
//   from the click to its return (plan, open, the grid's model reset, the status texts, panel 1's
//   hint) and its p99 against the engine's LIKE p99 above, the same up to the moment panel 0 holds
//   the count (before a no-match message shows), the count of the other names alone as
//   the handler makes it, and what that count adds to the rest of the handler.
// The databases, the indexes and a copy of the report go to a temporary folder, named at the end.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "application.h"
#include "book_search.h"
#include "db/connection.h"
#include "db/connection_string.h"
#include "db/ngram_index_file.h"
#include "db/query.h"
#include "db/statement.h"
#include "other_name_counts.h"
#include "search_bench_data.h"
#include "search_window_timing.h"

namespace fs = std::filesystem;
using namespace search_bench;

namespace {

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

class Report {
  public:
    explicit Report(const fs::path& file) : file_(std::fopen(file.c_str(), "w")) {}
    ~Report() { std::fclose(file_); }
    template <typename... Values>
    void operator()(const char* format, Values... values) {
        std::printf(format, values...);
        std::fprintf(file_, format, values...);
        std::fflush(stdout);
    }

  private:
    std::FILE* file_;
};

// The scans (the engine's LIKE, and our own for wildcards) take a few rounds only.
int scanRounds(int size) { return size > 100000 ? 5 : 10; }

// Returns the p99 of the engine's LIKE for each keyword.
std::vector<double> moduleView(Report& say, const std::string& path, const std::string& index,
                               const std::vector<Keyword>& drawn, int size) {
    const search::SearchPlanner& planner = search::bookSearchPlanner();
    db::Connection connection;
    connection.setConnectionString("Data Source=" + db::quoteConnectionValue(path));
    connection.setSearchIndex(std::as_bytes(std::span(index.data(), index.size())));
    db::Query query(connection);
    sqlite3* engine = connection.handle();
    db::Statement textBytes(
        engine, "SELECT sum(length(CAST(标题 AS BLOB)) + length(CAST(内容 AS BLOB))) FROM data");
    textBytes.step();
    const long long texts = sqlite3_column_int64(textBytes.get(), 0);
    say("index %zu bytes, texts %lld bytes (index/texts %.2f)\n", index.size(), texts,
        static_cast<double>(index.size()) / texts);
    say("-- the search module\n%-12s %-16s %7s %9s %9s %9s %9s %9s %8s %8s\n", "kind", "keyword",
        "rows", "ours p50", "ours p99", "LIKE p50", "LIKE p99", "p99 ratio", "names+", "at p50");

    const search::Engine where{true, connection.likePatternLimit()};
    // Round after round over all the keywords, as a user goes from one to the next, so that no
    // search finds the rows of its own last run still at hand: once as the handler runs it, the
    // other names counted, then once more without them.
    constexpr int kRounds = 200;
    const std::size_t n = drawn.size();
    std::vector<std::vector<double>> ours(n), bare(n), like(n);
    std::vector<int> rows(n), bareRows(n), likeRows(n);
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::string& keyword = drawn[i].text;
            if (round >= scanRounds(size) && !planner.plan(keyword, where).literal) continue;
            ours[i].push_back(timed([&] {
                const search::SearchPlan plan = planner.plan(keyword, where);
                runQuery(query, plan.statement);
                rows[i] = query.recordCount();
                search::countOtherNames(connection, planner, plan, where);
            }));
            if (round < scanRounds(size))
                like[i].push_back(timed([&] { likeRows[i] = engineLike(engine, keyword); }));
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::string& keyword = drawn[i].text;
            if (round >= scanRounds(size) && !planner.plan(keyword, where).literal) continue;
            bare[i].push_back(timed([&] {
                runQuery(query, planner.plan(keyword, where).statement);
                bareRows[i] = query.recordCount();
            }));
        }
    }
    std::vector<double> likeP99s;
    for (std::size_t i = 0; i < n; ++i) {
        const search::SearchPlan plan = planner.plan(drawn[i].text, where);
        // A single literal form must find exactly what LIKE finds.
        const bool comparable = plan.literal && plan.terms.size() == 1 && plan.terms[0].size() == 1;
        const double ourP99 = percentile(ours[i], 0.99), likeP99 = percentile(like[i], 0.99);
        likeP99s.push_back(likeP99);
        const auto added = [&](double p) {
            return 100 * (percentile(ours[i], p) / percentile(bare[i], p) - 1);
        };
        say("%-12s %-16s %7d %8.3fms %8.3fms %8.1fms %8.1fms %9.4f %7.1f%% %7.1f%%%s\n",
            drawn[i].kind.c_str(), drawn[i].text.c_str(), rows[i], percentile(ours[i], 0.5), ourP99,
            percentile(like[i], 0.5), likeP99, ourP99 / likeP99, added(0.99), added(0.5),
            comparable && rows[i] != likeRows[i] ? "  ROWS DIFFER FROM LIKE"
            : rows[i] != bareRows[i]             ? "  ROWS DIFFER WITHOUT THE NAMES"
                                                 : "");
    }
    return likeP99s;
}

void windowView(Report& say, const fs::path& folder, const std::string& path,
                const std::string& index, const std::vector<Keyword>& drawn,
                const std::vector<double>& likeP99s, int size) {
    const fs::path runtime = folder / ("window-" + std::to_string(size));
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    SearchWindow window(QString::fromStdString(runtime.string()), path, index);
    const search::SearchPlanner& planner = search::bookSearchPlanner();
    const search::Engine where{true, 50000};
    say("-- the window's Search handler\n%-12s %-16s %10s %10s %9s %10s %9s %10s %10s %8s\n",
        "kind", "keyword", "click p50", "click p99", "p99 ratio", "to count", "ratio", "count p50",
        "count p99", "adds");
    constexpr int kRounds = 60;
    const std::size_t n = drawn.size();
    std::vector<std::vector<double>> clicks(n), toCounts(n), counts(n);
    std::vector<bool> hinted(n, true);
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < n; ++i) {
            if (round >= scanRounds(size) && !planner.plan(drawn[i].text, where).literal) continue;
            const SearchWindow::Times times = window.search(drawn[i].text);
            clicks[i].push_back(times.click);
            toCounts[i].push_back(times.toCount);
            counts[i].push_back(times.count);
            hinted[i] = hinted[i] && times.hintShown;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double click = percentile(clicks[i], 0.5), count = percentile(counts[i], 0.5);
        const double clickP99 = percentile(clicks[i], 0.99);
        const double toCountP99 = percentile(toCounts[i], 0.99);
        say("%-12s %-16s %8.3fms %8.3fms %9.4f %8.3fms %9.4f %8.4fms %8.4fms %7.1f%%%s\n",
            drawn[i].kind.c_str(), drawn[i].text.c_str(), click, clickP99, clickP99 / likeP99s[i],
            toCountP99, toCountP99 / likeP99s[i], count, percentile(counts[i], 0.99),
            100 * count / (click - count), hinted[i] ? "" : "  PANEL 1 DIFFERS FROM THE COUNT");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Application application(argc, argv);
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
    Report say(folder / "report.txt");
    // The same keywords at every size: drawn from the real rows.
    sqlite3* real = nullptr;
    sqlite3_open_v2(source.c_str(), &real, SQLITE_OPEN_READONLY, nullptr);
    const std::vector<Keyword> drawn = keywords(real);
    sqlite3_close(real);

    for (int size : sizes) {
        const std::string path =
            (folder / ("remedies-" + std::to_string(size) + ".sqlite")).string();
        makeDatabase(source, path, size);
        std::string index;
        const double buildMs = timed([&] {
            index = db::indexDatabaseFile(path, {"data", "编号", {"标题", "内容"}});
        });
        std::ofstream(folder / ("search_index-" + std::to_string(size) + ".bin"), std::ios::binary)
            .write(index.data(), static_cast<std::streamsize>(index.size()));
        say("\n== %d rows: index built in %.2f s, ", size, buildMs / 1000);
        const std::vector<double> likeP99s = moduleView(say, path, index, drawn, size);
        windowView(say, folder, path, index, drawn, likeP99s, size);
        fs::remove(path);
    }
    std::printf("\nreport and indexes in %s\n", folder.c_str());
}
