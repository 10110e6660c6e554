#include "ngram_rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <optional>
#include <utility>

#include "byte_search.h"
#include "database_error.h"
#include "ngram_index.h"
#include "statement.h"

namespace db {
namespace {

using Keys = NgramRows::Keys;
using Terms = std::vector<std::vector<std::string>>;

// A query of ngram_search: its terms, and the forms each wider search adds to them.
struct Search {
    Terms terms;
    std::vector<Terms> wider;
};

Search decodeSearch(std::string_view text) {
    Search search;
    Terms* list = &search.terms;
    list->emplace_back();
    while (!text.empty()) {
        if (text.front() == ';' || text.front() == '|') {
            if (text.front() == '|') list = &search.wider.emplace_back();
            list->emplace_back();
            text.remove_prefix(1);
            continue;
        }
        std::size_t size = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
        const std::size_t digits = static_cast<std::size_t>(end - text.data());
        if (error != std::errc() || digits >= text.size() || text[digits] != ':' || size == 0 ||
            size > text.size() - digits - 1)
            throw DatabaseError("ngram_search: malformed query");
        list->back().emplace_back(text.substr(digits + 1, size));
        text.remove_prefix(digits + 1 + size);
    }
    if (std::any_of(search.terms.begin(), search.terms.end(),
                    [](const auto& forms) { return forms.empty(); }))
        throw DatabaseError("ngram_search: a term without forms");
    for (const Terms& extra : search.wider)
        if (extra.size() != search.terms.size())
            throw DatabaseError("ngram_search: a wider search of other terms");
    return search;
}

bool hasAsciiLetter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

Keys united(const Keys& a, const Keys& b) {
    Keys merged;
    merged.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(merged));
    return merged;
}

std::size_t countCommon(const Keys& a, const Keys& b) {
    std::size_t common = 0;
    for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i] < b[j])
            ++i;
        else if (b[j] < a[i])
            ++j;
        else
            ++common, ++i, ++j;
    }
    return common;
}

Keys without(const Keys& a, const Keys& b) {
    Keys rest;
    rest.reserve(a.size());
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(rest));
    return rest;
}

// The rows of the forms searched last: the widened search after a count of other names verifies
// nothing twice. The index and the file never change while the connection is open.
class FormRows {
  public:
    const Keys* find(const std::string& form) const {
        for (const auto& [cached, keys] : entries_)
            if (cached == form) return &keys;
        return nullptr;
    }
    const Keys& keep(const std::string& form, Keys keys) {
        if (entries_.size() == kForms) entries_.erase(entries_.begin());
        return entries_.emplace_back(form, std::move(keys)).second;
    }

  private:
    static constexpr std::size_t kForms = 16;
    std::vector<std::pair<std::string, Keys>> entries_;
};

// Holds one read transaction over the rows the engine verifies: each would otherwise take the
// file's lock anew and check that the file is unchanged. Inside a running statement the engine
// holds one already.
class ReadTransaction {
  public:
    explicit ReadTransaction(sqlite3* db) : db_(sqlite3_get_autocommit(db) ? db : nullptr) {
        if (db_ && sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw DatabaseError(sqlite3_errmsg(db_));
    }
    ~ReadTransaction() {
        if (db_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

  private:
    sqlite3* db_;
};

}  // namespace

class NgramRows::Impl {
  public:
    Impl(sqlite3* db, const NgramIndex& index, std::span<const std::byte> file)
        : db_(db), index_(index), file_(file) {}

    const Keys& rowsOf(std::string_view query) {
        const Search search = decodeSearch(query);
        // A search that failed half-way must never pass for the one shown.
        searchedTerms_.reset();
        searched_ = termsRows(search.terms);
        searchedTerms_ = search.terms;
        return searched_;
    }

    std::vector<std::int64_t> widerCounts(std::string_view query) {
        const Search search = decodeSearch(query);
        if (searchedTerms_ != search.terms) rowsOf(query);
        return search.terms.size() == 1 ? countAddedForms(search.wider, searched_)
                                        : countWiderTerms(search, searched_);
    }

  private:
    Keys termsRows(const Terms& terms) {
        // The first term's rows from the index; every later term only keeps some of them.
        Keys result = termRows(terms.front());
        for (std::size_t t = 1; t < terms.size() && !result.empty(); ++t)
            result = holdingAny(result, terms[t]);
        return result;
    }

    // The ascending `rows` that hold one of `forms`.
    Keys holdingAny(const Keys& rows, const std::vector<std::string>& forms) {
        Keys holding;
        for (const std::string& form : forms) {
            Keys keys = rows;
            index_.keepCandidates(keys, form);
            if (!NgramIndex::answersExactly(form)) verify(keys, form);
            holding = holding.empty() ? std::move(keys) : united(holding, keys);
        }
        return holding;
    }

    Keys termRows(const std::vector<std::string>& forms) {
        if (forms.size() == 1) return formRows(forms.front());
        Keys term;
        for (const std::string& form : forms) term = united(term, formRows(form));
        return term;
    }

    const Keys& formRows(const std::string& form) {
        if (const Keys* cached = formRows_.find(form)) return *cached;
        Keys keys = index_.candidates(form);
        if (!NgramIndex::answersExactly(form)) verify(keys, form);
        return formRows_.keep(form, std::move(keys));
    }

    // One term: a wider search adds exactly the rows its added forms find beyond the shown ones.
    // Forms the index answers exactly are counted straight from their lists; the others' rows
    // are worked out once for all the wider searches.
    std::vector<std::int64_t> countAddedForms(const std::vector<Terms>& wider, const Keys& shown) {
        std::vector<std::int64_t> counts;
        std::vector<std::pair<std::string, Keys>> beyond;
        const auto worked = [&](const std::string& form) -> const Keys& {
            for (const auto& [added, keys] : beyond)
                if (added == form) return keys;
            return beyond.emplace_back(form, formRowsBeyond(form, shown)).second;
        };
        for (const Terms& extra : wider) {
            const std::vector<std::string>& forms = extra.front();
            if (std::all_of(forms.begin(), forms.end(),
                            [](const std::string& f) { return NgramIndex::answersExactly(f); })) {
                const std::vector<std::string_view> exact(forms.begin(), forms.end());
                counts.push_back(index_.countAnyOutside(shown, exact));
                continue;
            }
            Keys added;
            for (const std::string& form : forms) added = united(added, worked(form));
            counts.push_back(static_cast<std::int64_t>(added.size()));
        }
        return counts;
    }

    // The rows holding `form` that `shown` leaves out: only those are verified.
    Keys formRowsBeyond(const std::string& form, const Keys& shown) {
        if (const Keys* cached = formRows_.find(form)) return without(*cached, shown);
        Keys keys = without(index_.candidates(form), shown);
        if (!NgramIndex::answersExactly(form)) verify(keys, form);
        return keys;
    }

    // Several terms: a row a wider search adds holds an added form of some term, so only the
    // rows of the added forms are tried on the terms; when all of them are one term's, on the
    // other terms alone. One added form beside terms of one form each, all of them answered
    // exactly, is counted from the lists alone: the rows holding all of them beyond the shown.
    std::vector<std::int64_t> countWiderTerms(const Search& search, const Keys& shown) {
        std::vector<std::int64_t> counts;
        for (const Terms& extra : search.wider) {
            if (const auto lone = loneExactForms(search.terms, extra)) {
                counts.push_back(index_.countOutside(shown, *lone));
                continue;
            }
            Keys rows;
            std::size_t widened = 0, term = 0;
            for (std::size_t t = 0; t < extra.size(); ++t) {
                if (extra[t].empty()) continue;
                ++widened;
                term = t;
                for (const std::string& form : extra[t]) rows = united(rows, formRows(form));
            }
            for (std::size_t t = 0; t < search.terms.size() && !rows.empty(); ++t) {
                if (widened == 1 && t == term) continue;
                std::vector<std::string> forms = search.terms[t];
                forms.insert(forms.end(), extra[t].begin(), extra[t].end());
                rows = holdingAny(rows, forms);
            }
            counts.push_back(static_cast<std::int64_t>(rows.size() - countCommon(rows, shown)));
        }
        return counts;
    }

    // The added form and the other terms' forms when one term gains one form and each other
    // term has one, all answered exactly; none otherwise.
    static std::optional<std::vector<std::string_view>> loneExactForms(const Terms& terms,
                                                                       const Terms& extra) {
        std::vector<std::string_view> forms;
        std::size_t widened = 0;
        for (std::size_t t = 0; t < terms.size(); ++t) {
            if (!extra[t].empty()) {
                if (++widened > 1 || extra[t].size() > 1) return std::nullopt;
                forms.push_back(extra[t].front());
            } else {
                if (terms[t].size() > 1) return std::nullopt;
                forms.push_back(terms[t].front());
            }
        }
        if (widened == 0 || !std::all_of(forms.begin(), forms.end(), [](std::string_view f) {
                return NgramIndex::answersExactly(f);
            }))
            return std::nullopt;
        return forms;
    }

    // Keeps the candidates whose texts hold the form, as LIKE compares characters: as the index's
    // phrases tell, or from the texts, read where they lie in the file, or by the engine where the
    // index cannot place them. The texts of the next few rows are asked for ahead, so that their
    // reading overlaps the search of this one.
    void verify(Keys& keys, const std::string& form) {
        if (index_.keepHolding(keys, form)) return;
        constexpr std::size_t kAhead = 8;
        const bool foldCase = hasAsciiLetter(form);
        const std::string sought = foldCase ? foldAsciiCase(form) : form;
        const std::size_t columns = index_.table().columns.size();
        // The places of rows i to i + kAhead - 1, row i at slot i % kAhead.
        std::vector<FilePlace> ahead(columns * kAhead);
        std::array<bool, kAhead> inFile{};
        std::size_t hint = 0;
        const auto slot = [&](std::size_t i) {
            return std::span(ahead).subspan((i % kAhead) * columns, columns);
        };
        const auto lookUp = [&](std::size_t i) {
            inFile[i % kAhead] = index_.textPlaces(keys[i], hint, slot(i));
            if (inFile[i % kAhead])
                for (const FilePlace& place : slot(i)) prefetch(place);
        };
        for (std::size_t i = 0; i < std::min(kAhead, keys.size()); ++i) lookUp(i);
        Keys unplaced;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::uint32_t key = keys[i];
            const bool placedHere = inFile[i % kAhead];
            const bool holding =
                !placedHere || std::any_of(slot(i).begin(), slot(i).end(), [&](const FilePlace& p) {
                    return holds(placed(p), sought, foldCase);
                });
            if (!placedHere) unplaced.push_back(key);
            if (i + kAhead < keys.size()) lookUp(i + kAhead);
            if (holding) keys[kept++] = key;
        }
        keys.resize(kept);
        if (!unplaced.empty()) keys = without(keys, rejectedByEngine(unplaced, sought, foldCase));
    }

    void prefetch(const FilePlace& place) const {
        if (place.offset > file_.size() || place.size > file_.size() - place.offset) return;
        const std::byte* text = file_.data() + place.offset;
        for (std::size_t at = 0; at < place.size; at += 64) __builtin_prefetch(text + at);
    }

    std::string_view placed(const FilePlace& place) const {
        if (place.offset > file_.size() || place.size > file_.size() - place.offset)
            throw DatabaseError("the search index does not fit its database file");
        return {reinterpret_cast<const char*>(file_.data()) + place.offset, place.size};
    }

    // Folded texts reuse one buffer.
    bool holds(std::string_view text, const std::string& sought, bool foldCase) {
        if (foldCase) {
            folded_.assign(text);
            lowerAsciiLetters(folded_);
            text = folded_;
        }
        return holdsBytes(text, sought);
    }

    Statement& textStatement() {
        if (!texts_) {
            const IndexedTable& t = index_.table();
            char* key = sqlite3_mprintf("\"%w\"", t.key.c_str());
            std::string sql = std::string("SELECT ") + key;
            for (const std::string& column : t.columns) {
                char* quoted = sqlite3_mprintf(", \"%w\"", column.c_str());
                sql += quoted;
                sqlite3_free(quoted);
            }
            char* from = sqlite3_mprintf(" FROM \"%w\" WHERE %s >= ?1 ORDER BY %s", t.table.c_str(),
                                         key, key);
            sql += from;
            sqlite3_free(from);
            sqlite3_free(key);
            texts_.emplace(db_, sql);
        }
        return *texts_;
    }

    // The ascending `keys` whose texts, as the engine reads them, do not hold `sought`. Close
    // rows are reached by reading on, distant ones by seeking.
    Keys rejectedByEngine(const Keys& keys, const std::string& sought, bool foldCase) {
        constexpr std::uint32_t kReadOn = 16;
        const ReadTransaction reading(db_);
        Statement& stmt = textStatement();
        // Left ready for the next search, whatever happens here.
        const struct Resetting {
            Statement& stmt;
            ~Resetting() { stmt.reset(); }
        } resetting{stmt};
        sqlite3_stmt* row = stmt.get();
        bool positioned = false;
        std::uint32_t at = 0;
        Keys rejected;
        for (std::uint32_t key : keys) {
            while (!positioned || at < key) {
                if (!positioned || key - at > kReadOn) {
                    stmt.reset();
                    stmt.bindInt64(1, key);
                }
                positioned = stmt.step();
                if (!positioned) break;
                at = static_cast<std::uint32_t>(sqlite3_column_int64(row, 0));
            }
            bool found = false;
            for (int c = 1; positioned && at == key && !found && c < sqlite3_column_count(row);
                 ++c) {
                // The stored bytes as they are, without a copy to end them with a NUL.
                const auto* text = static_cast<const char*>(sqlite3_column_blob(row, c));
                if (text == nullptr) continue;
                std::string_view view(text, static_cast<std::size_t>(sqlite3_column_bytes(row, c)));
                found = holds(view.substr(0, view.find('\0')), sought, foldCase);
            }
            if (!found) rejected.push_back(key);
        }
        return rejected;
    }

    sqlite3* db_;
    const NgramIndex& index_;
    std::span<const std::byte> file_;
    FormRows formRows_;
    std::string folded_;              // a verified text with ASCII letters lowered
    std::optional<Statement> texts_;  // the key and the indexed columns, from a key on
    // The rows of the search that ran last, and its terms: what its other names are counted
    // beside.
    Keys searched_;
    std::optional<Terms> searchedTerms_;
};

NgramRows::NgramRows(sqlite3* db, const NgramIndex& index, std::span<const std::byte> databaseFile)
    : impl_(std::make_unique<Impl>(db, index, databaseFile)), index_(index) {}

NgramRows::~NgramRows() = default;

const Keys& NgramRows::rowsOf(std::string_view query) { return impl_->rowsOf(query); }

std::vector<std::int64_t> NgramRows::widerCounts(std::string_view query) {
    return impl_->widerCounts(query);
}

}  // namespace db
