// Builds the remedy database from the classical books:
//   build_database <kanripo folder> <variants.tsv> <output.sqlite>
// and prints a report of what it found, what it wrote and what it rejected.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "formula_parser.h"
#include "mandoku_text.h"
#include "remedy_record.h"
#include "simplifier.h"

namespace fs = std::filesystem;
using namespace remedies;

namespace {

struct Book {
    const char* id;
    const char* title;  // as the record's source gives it, simplified
    Layout layout;
    Indents indents;
};

// The books, in the order their records are numbered.
const Book kBooks[] = {
    {"KR3e0033", "太平惠民和剂局方", Layout::Paragraphs, {}},
    {"KR3e0008", "注解伤寒论", Layout::Clauses, {.name = 0, .ingredients = 2, .usage = 0, .clause = 0, .commentary = 1}},
    {"KR3e0007", "新编金匮要略方论", Layout::Clauses, {.name = 5, .ingredients = 6, .usage = 4, .clause = 1}},
    {"KR3e0032", "类证普济本事方", Layout::Siku, {}},
    {"KR3e0043", "济生方", Layout::Siku, {}},
    {"KR3e0067", "普济方", Layout::Siku, {}},
};

// 備急千金要方 names most of its formulas only by what they treat (治…方), so its records would
// have no names of their own: it is left out, and the report says so.
constexpr const char* kLeftOut[][2] = {
    {"KR3e0013", "备急千金要方: left out, its formulas are named by what they treat (治…方)"}};

std::vector<fs::path> juanFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".txt") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

void write(const std::vector<Record>& records, const std::string& output) {
    const std::string partial = output + ".partial";
    fs::remove(partial);
    sqlite3* db = nullptr;
    check(sqlite3_open(partial.c_str(), &db), db);
    check(sqlite3_exec(db,
                       "PRAGMA page_size=65536; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                       "CREATE TABLE data (编号 INTEGER PRIMARY KEY, 标题 TEXT(255), 内容 TEXT);"
                       // The listing's keys and titles, in the table's own order, without the texts.
                       "CREATE INDEX data_listing ON data (编号, 标题);"
                       "BEGIN;",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO data VALUES (?1, ?2, ?3)", -1, &insert, nullptr), db);
    long long number = 0;
    for (const Record& record : records) {
        sqlite3_bind_int64(insert, 1, ++number);
        sqlite3_bind_text(insert, 2, record.title.data(), static_cast<int>(record.title.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, record.content.data(), static_cast<int>(record.content.size()), SQLITE_STATIC);
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    fs::rename(partial, output);

    // Where each record was read, for the review tool; not part of the database.
    std::FILE* sources = std::fopen((output + ".sources").c_str(), "w");
    if (sources == nullptr) throw std::runtime_error("cannot write " + output + ".sources");
    number = 0;
    for (const Record& record : records)
        std::fprintf(sources, "%lld\t%s\t%d\t%d\n", ++number, record.sourceFile.c_str(), record.firstLine,
                     record.lastLine);
    std::fclose(sources);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 6 && std::string(argv[4]) == "--rejections")) {
        std::fprintf(stderr, "usage: %s <kanripo folder> <variants.tsv> <output.sqlite> [--rejections <book id>]\n",
                     argv[0]);
        return 2;
    }
    // For a maintainer: every rejection of one book, to see what its layout still misses.
    const std::string explain = argc == 6 ? argv[5] : "";
    try {
        const fs::path kanripo = argv[1];
        const Simplifier simplify(argv[2]);
        FormulaParser parser;
        std::map<std::string, std::vector<Juan>> books;
        for (const Book& book : kBooks) {
            for (const fs::path& file : juanFiles(kanripo / book.id)) books[book.id].push_back(readJuan(file));
            for (const Juan& juan : books[book.id]) parser.learn(juan);
        }

        std::vector<Record> records;
        std::map<std::string, std::vector<Rejection>> rejectedByReason;
        std::printf("Remedy database from the Kanseki Repository\n");
        for (const Book& book : kBooks) {
            std::vector<Formula> formulas;
            std::vector<Rejection> rejected;
            for (const Juan& juan : books[book.id]) {
                const std::size_t before = formulas.size();
                parser.parse(juan, book.layout, book.indents, formulas, rejected);
                for (std::size_t f = before; f < formulas.size(); ++f)
                    records.push_back(makeRecord(formulas[f], book.title, juan.path, simplify));
            }
            for (Rejection& r : rejected) {
                if (explain == book.id) std::printf("    rejected %d: %s: %s\n", r.line, r.reason.c_str(), r.text.c_str());
                rejectedByReason[r.reason].push_back(std::move(r));
            }
            std::printf("  %-14s %s: %zu formulas, %zu rejected\n", book.id, book.title, formulas.size(),
                        rejected.size());
        }
        for (const auto& [id, why] : kLeftOut) std::printf("  %-14s %s\n", id, why);
        numberRepeatedTitles(records);
        std::vector<Record> kept;
        for (Record& record : records) {
            if (characters(record.title).size() > 18)
                rejectedByReason["numbered title longer than 18 characters"].push_back({"", record.title, 0});
            else
                kept.push_back(std::move(record));
        }
        write(kept, argv[3]);

        std::printf("  records written: %zu\n", kept.size());
        for (const auto& [reason, list] : rejectedByReason) {
            std::printf("  rejected, %s: %zu\n", reason.c_str(), list.size());
            for (std::size_t i = 0; i < std::min<std::size_t>(3, list.size()); ++i)
                std::printf("      line %d: %.90s\n", list[i].line, list[i].text.c_str());
        }
        for (const char* section : {"【来源】", "【异名】", "【组成】", "【用法】", "【主治】", "【方论】"}) {
            const auto count = std::count_if(kept.begin(), kept.end(), [&](const Record& r) {
                return r.content.find(section) != std::string::npos;
            });
            std::printf("  records with %s: %td\n", section, count);
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "build_database: %s\n", failure.what());
        return 1;
    }
    return 0;
}
