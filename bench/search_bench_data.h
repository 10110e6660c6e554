#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

// What the search benchmarks search and where: a fixed set of keywords of each kind with a seeded
// draw of substrings of the real texts, and databases of any size made from the real rows.
namespace search_bench {

struct Keyword {
    std::string kind;
    std::string text;
};

// The fixed keywords, then substrings of 1, 2, 4 and 6 characters of the texts of `db`.
std::vector<Keyword> keywords(sqlite3* db);

// The real rows of `source` repeated, each copy's titles marked with its number, up to `rows`
// rows, in a new file at `path`.
void makeDatabase(const std::string& source, const std::string& path, int rows);

double percentile(std::vector<double> samples, double p);
// Milliseconds that `run` takes.
double timed(const std::function<void()>& run);

}  // namespace search_bench
