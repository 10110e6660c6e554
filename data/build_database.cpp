// Builds the remedy database from the classical books:
//   build_database <kanripo folder> <table folder> <output.sqlite> [--rejections <book id>]
// and prints a report of what it found, what it wrote and what it rejected.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "book_catalogue.h"
#include "database_writer.h"
#include "formula_parser.h"
#include "line_shape.h"
#include "mandoku_text.h"
#include "record_checks.h"
#include "remedy_record.h"
#include "simplifier.h"

namespace fs = std::filesystem;
using namespace remedies;

namespace {

// A directory iterator gives its entries in no fixed order. Sorting by path keeps the order of the
// records the same from run to run, and main relies on it when it hands a door from one file to
// the next.
std::vector<fs::path> juanFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".txt") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Every line in the characters the records are written in; the parser reads those.
void simplifyLines(Juan& juan, const Simplifier& simplify) {
    for (SourceLine& line : juan.lines) line.text = simplify(line.text);
    juan.label = simplify(juan.label);
}

// The records field counts the formulas the parser accepted, before the invariant checks, so the
// books' sum can exceed the number of records kept. Rejections are grouped by reason, in the map's
// sorted order.
struct BookReport {
    std::size_t records = 0;
    std::size_t withoutHeading = 0;
    std::map<std::string, std::vector<Rejection>> rejected;
};

void printReport(const std::vector<std::pair<const Book*, BookReport>>& books,
                 const std::vector<Record>& kept, const PipelineTally& tally,
                 const std::string& explain) {
    std::printf("Remedy database from the Kanseki Repository\n");
    for (const auto& [book, report] : books) {
        // The name lines are the accepted records plus those rejections that concern a real name.
        // Cross-references, unnamed entries, lines that are no name and names of the wrong length
        // stay out of the rate: 90 records, 5 other rejections and 10 cross-references give 90 of
        // 95, or 94.7 %.
        std::size_t names = report.records, crossReferences = 0, unnamed = 0;
        for (const auto& [reason, list] : report.rejected) {
            if (reason == kCrossReference)
                crossReferences += list.size();
            else if (reason == kUnnamed || reason == kNamedByIndication)
                unnamed += list.size();
            else if (reason != kNotAName &&
                     reason != std::string("name shorter than 2 or longer than 16 characters"))
                names += list.size();
        }
        std::printf(
            "  %-9s %s: %zu records from %zu name lines (%.1f %%); %zu cross-references, %zu "
            "unnamed or named by what they treat, "
            "%zu records without a heading\n",
            book->id, book->title, report.records, names,
            names ? 100.0 * static_cast<double>(report.records) / static_cast<double>(names) : 0.0,
            crossReferences, unnamed, report.withoutHeading);
        for (const auto& [reason, list] : report.rejected) {
            std::printf("      rejected, %s: %zu\n", reason.c_str(), list.size());
            // Only the book asked for with --rejections lists everything; the others show at most
            // two samples per reason.
            const bool all = explain == book->id;
            for (std::size_t i = 0; i < (all ? list.size() : std::min<std::size_t>(2, list.size()));
                 ++i)
                std::printf("          line %d: %.90s\n", list[i].line, list[i].text.c_str());
        }
    }
    std::printf("  records written: %zu\n", kept.size());
    for (const char* section :
         {"【来源】", "【异名】", "【组成】", "【用法】", "【主治】", "【方论】"}) {
        // Counts records, not occurrences: a section that stands twice in one record adds one.
        const auto count = std::count_if(kept.begin(), kept.end(), [&](const Record& r) {
            return r.content.find(section) != std::string::npos;
        });
        std::printf("  records with %s: %td\n", section, count);
    }
    // The sums count occurrences, while the size of each map gives the distinct entries: one code
    // met 3 times and another met 2 print as 5 (2 distinct).
    int unresolved = 0, kept_ = 0;
    for (const auto& [code, n] : tally.unresolvedCodes) unresolved += n;
    for (const auto& [c, n] : tally.keptBookCharacters) kept_ += n;
    std::printf("  codes without a counterpart, written □: %d (%zu distinct)\n", unresolved,
                tally.unresolvedCodes.size());
    std::printf("  book characters kept where GBK has no modern form: %d (%zu distinct:", kept_,
                tally.keptBookCharacters.size());
    for (const auto& [c, n] : tally.keptBookCharacters) std::printf(" %s×%d", c.c_str(), n);
    std::printf(")\n");
    const auto boxes = std::count_if(kept.begin(), kept.end(), [](const Record& r) {
        return r.content.find("□") != std::string::npos;
    });
    std::printf("  records holding □: %td\n", boxes);
}

}  // namespace

// Works in two passes over the books. The first reads and simplifies every file and lets the
// parser learn from it; the second parses. They must stay apart, so that the first book is already
// parsed with what the last one taught. Numbering, checking, reporting and writing follow, each
// over the records of all books together.
int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 6 && std::string(argv[4]) == "--rejections")) {
        std::fprintf(
            stderr,
            "usage: %s <kanripo folder> <table folder> <output.sqlite> [--rejections <book id>]\n",
            argv[0]);
        return 2;
    }
    // For a maintainer: every rejection of one book, to see what its layout still misses.
    const std::string explain = argc == 6 ? argv[5] : "";
    try {
        const fs::path kanripo = argv[1];
        const fs::path tables = argv[2];
        const Simplifier simplify(CharacterTables::inFolder(tables.string()));
        FormulaParser parser;
        // Holds all the texts in memory, since the second pass parses the same lines the first one
        // learned from.
        std::map<std::string, std::vector<Juan>> juans;
        for (const Book& book : kBooks) {
            for (const fs::path& file : juanFiles(kanripo / book.id)) {
                Juan juan = readJuan(file.string());
                // Has to come before learn and lastDoorOf, so that these see the same characters
                // as parse does later.
                simplifyLines(juan, simplify);
                juans[book.id].push_back(std::move(juan));
            }
            for (const Juan& juan : juans[book.id]) parser.learn(juan);
            // Each file takes over the last door of the one before it. That file's own doorAbove
            // goes into the call, so it must already be set, and the loop has to run forwards. The
            // first file has no predecessor and is left as it was read.
            for (std::size_t j = 1; j < juans[book.id].size(); ++j)
                juans[book.id][j].doorAbove =
                    lastDoorOf(juans[book.id][j - 1].lines, juans[book.id][j - 1].doorAbove);
        }

        // What the books' own lines left unresolved, before the records pass through once more.
        const PipelineTally tally = simplify.tally();
        std::vector<Record> records;
        std::vector<std::pair<const Book*, BookReport>> reports;
        for (const Book& book : kBooks) {
            BookReport report;
            for (const Juan& juan : juans[book.id]) {
                std::vector<Formula> formulas;
                std::vector<Rejection> rejected;
                parser.parse(juan, book.layout, book.indents, formulas, rejected);
                for (const Formula& formula : formulas) {
                    if (formula.section.empty()) ++report.withoutHeading;
                    records.push_back(makeRecord(formula, book.title, juan.path));
                    // Once more over the whole record: a word the books wrote across a line break
                    // (知/毋) meets its row, and the text is what a search folds it to.
                    records.back().name = simplify(records.back().name);
                    // Set again from the name after its second simplification, or the title would
                    // keep the earlier form; this has to precede numberRepeatedTitles.
                    records.back().title = records.back().name;
                    records.back().content = simplify(records.back().content);
                }
                report.records += formulas.size();
                // The subscript copies the reason into the map as its key before push_back moves
                // the rejection away.
                for (Rejection& r : rejected) report.rejected[r.reason].push_back(std::move(r));
            }
            reports.emplace_back(&book, std::move(report));
        }
        // Runs once over the records of all books, so that a title repeated in another book is
        // within its view, and before the checks, which therefore see the final titles.
        numberRepeatedTitles(records);
        std::vector<Record> kept;
        int broken = 0;
        for (Record& record : records) {
            if (const auto problem = brokenInvariant(record, simplify)) {
                // The counter rises for every broken record; the limit only holds back the
                // printing.
                if (++broken <= 1000000)
                    std::fprintf(stderr, "build_database: %s:%d: %s: %s\n",
                                 record.sourceFile.c_str(), record.firstLine, problem->c_str(),
                                 record.content.substr(0, 240).c_str());
                continue;
            }
            kept.push_back(std::move(record));
        }
        printReport(reports, kept, tally, explain);
        // A single broken record is enough to end with status 1 before writeDatabase is reached.
        // The report comes first, so its figures are there for finding the cause.
        if (broken > 0) {
            std::fprintf(
                stderr,
                "build_database: %d records break the invariants; the rules must be mended\n",
                broken);
            return 1;
        }
        writeDatabase(kept, argv[3]);
    } catch (const std::exception& failure) {
        // Exceptions from loading the tables, walking a folder, parsing or writing end here, with
        // status 1.
        std::fprintf(stderr, "build_database: %s\n", failure.what());
        return 1;
    }
    return 0;
}
