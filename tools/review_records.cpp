// For reading the built database against the books.
//   review_records <remedies.sqlite> <table folder> [N] [seed]
//     N random records, each beside its source lines with three lines before and after and the
//     heading lines above; '!' marks a line of the record's range that the record left out.
//   review_records <remedies.sqlite> <table folder> --candidates <kanripo folder> <book id> [N]
//   [seed]
//     N random lines that a loose pattern takes for a formula's name (a short line at the name's
//     indent, ingredient lines below it), each with its context and the record made from it, if
//     any.
// (the builder leaves <remedies.sqlite>.sources beside the database).
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "book_catalogue.h"
#include "line_shape.h"
#include "mandoku_text.h"
#include "simplifier.h"
#include "text_pieces.h"

namespace fs = std::filesystem;
using namespace remedies;

namespace {

// Where one record came from: a text file and the range of its lines, counted from 1, with both
// first and last inside the range.
struct Source {
    std::string file;
    int first = 0;
    int last = 0;
};

// Each line holds the record number, one separator character, the file name up to a tab, then the
// first and last line numbers. The result is keyed and ordered by record number; if a number
// occurs twice, the later line wins.
std::map<long long, Source> readSources(const std::string& database) {
    std::map<long long, Source> sources;
    std::ifstream in(database + ".sources");
    if (!in) throw std::runtime_error("cannot read " + database + ".sources");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        long long number = 0;
        Source source;
        fields >> number;
        // Drops the single separator after the number, so that the file name doesn't begin with
        // it. The name is then read up to the tab and may contain spaces.
        fields.ignore();
        std::getline(fields, source.file, '\t');
        fields >> source.first >> source.last;
        sources[number] = source;
    }
    return sources;
}

// Line n of the file is element n - 1. Binary mode keeps the bytes as they stand, and a file that
// can't be opened gives an empty list, not an error.
std::vector<std::string> rawLines(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// Read-only lookup of records by number through one prepared statement, which every call of get
// reuses. Failure to open the database or to prepare the statement throws.
class Records {
  public:
    explicit Records(const std::string& path) {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        // Taken over before the result is checked: SQLite usually hands back a handle even when
        // opening fails, and that handle is needed for the error message and must still be closed.
        db_.reset(raw);
        if (rc != SQLITE_OK) throw std::runtime_error(path + ": " + sqlite3_errmsg(db_.get()));
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_.get(), "Select 标题, 内容 from data where 编号 = ?1", -1,
                               &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_.get()));
        byNumber_.reset(statement);
    }
    // Gives title and content, or two empty strings if there is no such record. Although const, it
    // moves the shared statement, so two calls must not overlap.
    std::pair<std::string, std::string> get(long long number) const {
        // A statement that has been stepped must be reset before a new number can be bound to it.
        sqlite3_reset(byNumber_.get());
        sqlite3_bind_int64(byNumber_.get(), 1, number);
        if (sqlite3_step(byNumber_.get()) != SQLITE_ROW) return {};
        // Copies the text out, because SQLite's pointer holds only until the statement is next
        // stepped, reset or finalized. A NULL column becomes an empty string.
        const auto text = [&](int column) {
            const unsigned char* value = sqlite3_column_text(byNumber_.get(), column);
            return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
        };
        return {text(0), text(1)};
    }

  private:
    std::unique_ptr<sqlite3, CloseDatabase> db_;
    // Declared after db_ so that it is destroyed first: sqlite3_close refuses to close a
    // connection that still has an unfinalized statement.
    std::unique_ptr<sqlite3_stmt, Finalize> byNumber_;
};

// The juan as the builder reads it, to tell headings and to see what a record holds.
Juan simplifiedJuan(const std::string& file, const Simplifier& simplify) {
    Juan juan = readJuan(file);
    for (SourceLine& line : juan.lines) line.text = simplify(line.text);
    return juan;
}

// The heading lines in force above line `first`: the nearest title, outer and inner heading.
void printHeadingsAbove(const Juan& juan, int first) {
    // Levels are worked out over the whole juan and run parallel to juan.lines, so one index
    // serves both.
    const LineShape shape(juan.lines);
    const std::vector<HeadingLevel> levels = headingsOf(juan.lines, shape);
    std::map<HeadingLevel, const SourceLine*> nearest;
    // Relies on the lines being in ascending order of number: the walk stops at the first one that
    // reaches `first`, and later headings overwrite earlier ones of the same level.
    for (std::size_t i = 0; i < juan.lines.size() && juan.lines[i].number < first; ++i) {
        if (levels[i] == HeadingLevel::None || levels[i] == HeadingLevel::Marker) continue;
        nearest[levels[i]] = &juan.lines[i];
        // An inner heading belongs to the outer one before it, so a new outer heading puts it out
        // of force.
        if (levels[i] == HeadingLevel::Outer) nearest.erase(HeadingLevel::Inner);
    }
    // The map is ordered by level, so headings print in the order of the HeadingLevel values, not
    // by line number.
    for (const auto& [level, line] : nearest)
        std::printf("  heading %5d: %s\n", line->number, line->text.c_str());
}

// Whether the record holds the line's words: its first characters, notes and spaces aside.
bool holds(const std::string& content, const SourceLine& line) {
    // Cuts at whichever comes first, a '(' or an ideographic space. If neither occurs, both finds
    // give npos and the whole line is kept.
    const std::string first =
        line.text.substr(0, std::min(line.text.find('('), line.text.find("\u3000")));
    const std::vector<std::string> chars = characters(first);
    // A line that opens with a note or a space leaves nothing to look for, and counts as held so
    // that it isn't marked.
    if (chars.empty()) return true;
    std::string probe;
    // Up to three whole characters, not bytes, are compared. This is a loose test: the same
    // characters elsewhere in the content also count.
    for (std::size_t i = 0; i < chars.size() && i < 3; ++i) probe += chars[i];
    return content.find(probe) != std::string::npos;
}

// Prints the range with three lines either side, clipped to the file: 10 to 12 shows 7 to 15. The
// text shown is the raw line, while the test for '!' uses the juan passed in, which both callers
// simplify first.
void printContext(const std::string& file, int first, int last, const std::string& content,
                  const Juan& juan) {
    const std::vector<std::string> lines = rawLines(file);
    std::map<int, const SourceLine*> read;
    for (const SourceLine& line : juan.lines) read[line.number] = &line;
    for (int n = std::max(1, first - 3); n <= last + 3 && n <= static_cast<int>(lines.size());
         ++n) {
        const bool inside = n >= first && n <= last;
        const auto found = read.find(n);
        // Lines outside the range get a blank. Inside it, a line that the juan doesn't contain
        // gets '>' as well, since there is nothing to compare; '!' needs a juan line whose opening
        // characters are absent from the content.
        const char mark = !inside                                                 ? ' '
                          : found == read.end() || holds(content, *found->second) ? '>'
                                                                                  : '!';
        std::printf("%c %5d %s\n", mark, n, lines[n - 1].c_str());
    }
}

// Starts a new indented line before each 【 except one at the very beginning, which the search
// skips by starting at byte 1.
std::string sectioned(std::string content) {
    const std::string indent = "\n    ";
    // The insertion pushes the mark along by the five bytes of indent, so the search resumes one
    // byte past its new place. A mark at 10 moves to 15 and the next search begins at 16; without
    // this the same mark would be found for ever.
    for (std::size_t at = content.find("【", 1); at != std::string::npos;
         at = content.find("【", at + indent.size() + 1))
        content.insert(at, indent);
    return content;
}

void reviewRecords(const std::string& database, const Simplifier& simplify, int count,
                   unsigned seed) {
    const std::map<long long, Source> sources = readSources(database);
    const Records records(database);
    std::mt19937_64 random(seed);
    // Draws from 1 to the number of sources, so records must be numbered from 1 without gaps; at()
    // below throws on a missing number. Draws are independent, so a record can come up twice.
    std::uniform_int_distribution<long long> pick(1, static_cast<long long>(sources.size()));
    std::printf("seed %u, %d of %zu records\n", seed, count, sources.size());
    for (int i = 0; i < count; ++i) {
        const long long number = pick(random);
        const auto [title, content] = records.get(number);
        const Source& source = sources.at(number);
        const Juan juan = simplifiedJuan(source.file, simplify);
        std::printf("\n=== %d. %lld %s\n    %s\n--- %s:%d-%d\n", i + 1, number, title.c_str(),
                    sectioned(content).c_str(), source.file.c_str(), source.first, source.last);
        printHeadingsAbove(juan, source.first);
        printContext(source.file, source.first, source.last, content, juan);
    }
}

// Collects every candidate line of the book first, then shuffles and shows the first `count`, so
// unlike the random records no candidate is drawn twice.
void reviewCandidates(const std::string& database, const Simplifier& simplify,
                      const fs::path& kanripo, const std::string& bookId, int count,
                      unsigned seed) {
    const Book* book = nullptr;
    for (const Book& b : kBooks)
        if (bookId == b.id) book = &b;
    if (book == nullptr) throw std::runtime_error("no such book among those read: " + bookId);
    // Where the book sets a name and its ingredients.
    const int nameIndent = book->layout == Layout::Paragraphs ? 2 : book->indents.name;
    // The least indent at which a line below the name can pass for ingredients; only the Clauses
    // layout takes it from the book's own settings.
    const int itemIndent = book->layout == Layout::Paragraphs ? 2
                           : book->layout == Layout::Clauses  ? book->indents.ingredients
                                                              : 2;
    // How many lines below the name are searched: with 3, a name at index 10 is tested against 11,
    // 12 and 13.
    const int reach = book->layout == Layout::Clauses ? 2 : 3;
    // The record whose lines hold the candidate, if any.
    std::map<long long, Source> sources = readSources(database);
    // Both sides of the comparison are brought to canonical form, so that the same file matches
    // however its path was written.
    for (auto& [number, source] : sources) source.file = fs::weakly_canonical(source.file).string();
    const auto recordHolding = [&](const std::string& file, int line) -> long long {
        const std::string canonical = fs::weakly_canonical(file).string();
        for (const auto& [number, source] : sources)
            if (source.file == canonical && source.first <= line + 3 && line <= source.last)
                return number;
        return 0;
    };

    struct Candidate {
        std::string file;
        int line;
    };
    std::vector<Candidate> candidates;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kanripo / bookId))
        if (entry.path().extension() == ".txt") files.push_back(entry.path());
    // Directory order is unspecified; sorting gives the shuffle the same starting list each time,
    // so that a seed can be repeated.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const Juan juan = readJuan(file.string());
        // The last line is left out, as nothing can follow it.
        for (std::size_t i = 0; i + 1 < juan.lines.size(); ++i) {
            const SourceLine& line = juan.lines[i];
            // In the Paragraphs layout name and ingredients share the indent 2, so a name must
            // also start a paragraph.
            if (line.indent != nameIndent || length(line.text) > 24 ||
                (book->layout == Layout::Paragraphs && !line.paragraphStart))
                continue;
            // Ingredient lines below it, after at most a few lines of what it treats.
            for (std::size_t k = i + 1; k < juan.lines.size() && k <= i + reach; ++k) {
                const SourceLine& below = juan.lines[k];
                // Ingredients are known by their shape alone: deep enough, and holding a note in
                // parentheses or an ideographic space.
                const bool items =
                    below.indent >= itemIndent && (below.text.find('(') != std::string::npos ||
                                                   below.text.find("\u3000") != std::string::npos);
                if (items && (book->layout != Layout::Paragraphs || below.paragraphStart)) {
                    candidates.push_back({file.string(), line.number});
                    break;
                }
                // A line this deep, or one that starts a paragraph, yet wasn't taken as
                // ingredients ends the search. Only shallower running lines are passed over.
                if (below.indent >= itemIndent || below.paragraphStart) break;
            }
        }
    }
    std::mt19937_64 random(seed);
    std::shuffle(candidates.begin(), candidates.end(), random);
    const Records records(database);
    std::printf("seed %u, %d of %zu candidate lines in %s\n", seed, count, candidates.size(),
                bookId.c_str());
    for (int i = 0; i < count && i < static_cast<int>(candidates.size()); ++i) {
        const Candidate& c = candidates[static_cast<std::size_t>(i)];
        const long long found = recordHolding(c.file, c.line);
        std::printf("\n=== %d. %s:%d  ", i + 1, c.file.c_str(), c.line);
        const auto [title, content] =
            found ? records.get(found) : std::pair<std::string, std::string>{};
        if (found == 0)
            std::printf("no record holds these lines\n");
        else
            std::printf("record %lld %s\n    %s\n", found, title.c_str(),
                        sectioned(content).c_str());
        // Treats the candidate and the four lines below it as the range, whatever the record's own
        // range is. With no record the content is empty, so lines in it that have words to look
        // for show '!'.
        printContext(c.file, c.line, c.line + 4, content, simplifiedJuan(c.file, simplify));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s <remedies.sqlite> <table folder> [N] [seed]\n"
                     "       %s <remedies.sqlite> <table folder> --candidates <kanripo folder> "
                     "<book id> [N] [seed]\n",
                     argv[0], argv[0]);
        return 2;
    }
    try {
        const fs::path tables = argv[2];
        const Simplifier simplify(CharacterTables::inFolder(tables.string()));
        const bool candidates = argc > 3 && std::string(argv[3]) == "--candidates";
        // Where the optional count and seed begin: argv[3] and argv[4] for records, argv[6] and
        // argv[7] after --candidates and its two arguments.
        const int at = candidates ? 6 : 3;
        const int count = argc > at ? std::stoi(argv[at]) : 10;
        // Without a seed a random one is taken; both modes print it first, so the same sample can
        // be asked for again.
        const unsigned seed = argc > at + 1 ? static_cast<unsigned>(std::stoul(argv[at + 1]))
                                            : std::random_device{}();
        if (candidates) {
            if (argc < 6)
                throw std::runtime_error("--candidates needs the kanripo folder and a book id");
            reviewCandidates(argv[1], simplify, argv[4], argv[5], count, seed);
        } else {
            reviewRecords(argv[1], simplify, count, seed);
        }
    } catch (const std::exception& failure) {
        // Failures from either mode end here with status 1, including a count or seed that isn't a
        // number, since stoi and stoul throw. Wrong usage returns 2.
        std::fprintf(stderr, "review_records: %s\n", failure.what());
        return 1;
    }
    return 0;
}
