#include "ngram_rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

#include "database_error.h"
#include "ngram_index.h"
#include "statement.h"

namespace db {
namespace {

using Keys = NgramRows::Keys;
using Terms = std::vector<std::vector<std::string>>;

Terms decodeSearch(std::string_view text) {
    Terms terms(1);
    while (!text.empty()) {
        if (text.front() == ';') {
            terms.emplace_back();
            text.remove_prefix(1);
            continue;
        }
        std::size_t size = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
        const std::size_t digits = static_cast<std::size_t>(end - text.data());
        if (error != std::errc() || digits >= text.size() || text[digits] != ':' || size == 0 ||
            size > text.size() - digits - 1)
            throw DatabaseError("ngram_search: malformed query");
        terms.back().emplace_back(text.substr(digits + 1, size));
        text.remove_prefix(digits + 1 + size);
    }
    if (std::any_of(terms.begin(), terms.end(), [](const auto& forms) { return forms.empty(); }))
        throw DatabaseError("ngram_search: a term without forms");
    return terms;
}

// CJK texts share a few lead bytes, which a search by the first byte stumbles over at every
// character: the C library's two-way search does not.
bool holds(std::string_view text, std::string_view sought) {
    return memmem(text.data(), text.size(), sought.data(), sought.size()) != nullptr;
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

// The rows of the forms searched last: a count of other names right after a search, and the
// widened search after it, verify nothing twice. The index and the file never change while the
// connection is open.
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

// Holds one read transaction over the searches of a call: each verified row would otherwise take
// the file's lock anew and check that the file is unchanged. Inside a running statement the
// engine holds one already.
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
    Impl(sqlite3* db, const NgramIndex& index) : db_(db), index_(index) {}

    sqlite3* db() const { return db_; }

    Keys rowsOf(const Terms& terms) {
        // The first term's rows from the index; every later term only keeps some of them.
        Keys result = termRows(terms.front());
        for (std::size_t t = 1; t < terms.size() && !result.empty(); ++t) {
            Keys term;
            for (const std::string& form : terms[t]) {
                Keys keys = result;
                index_.keepCandidates(keys, form);
                if (!NgramIndex::answersExactly(form)) verify(keys, form);
                term = term.empty() ? std::move(keys) : united(term, keys);
            }
            result = std::move(term);
        }
        return result;
    }

    // The rows a count leaves out are the same for every count of one statement.
    const Keys& excludedRows(std::string_view query) {
        if (query != excludedQuery_) {
            excluded_ = rowsOf(decodeSearch(query));
            excludedQuery_ = query;
        }
        return excluded_;
    }

  private:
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

    // Keeps the candidates whose texts hold the form, as LIKE compares characters. Close
    // candidates are reached by reading on, distant ones by seeking.
    void verify(Keys& keys, const std::string& form) {
        constexpr std::uint32_t kReadOn = 16;
        const bool foldCase = hasAsciiLetter(form);
        const std::string sought = foldCase ? foldAsciiCase(form) : form;
        Statement& stmt = textStatement();
        // Left ready for the next search, whatever happens here.
        const struct Resetting {
            Statement& stmt;
            ~Resetting() { stmt.reset(); }
        } resetting{stmt};
        sqlite3_stmt* row = stmt.get();
        bool positioned = false;
        std::uint32_t at = 0;
        std::erase_if(keys, [&](std::uint32_t key) {
            while (!positioned || at < key) {
                if (!positioned || key - at > kReadOn) {
                    stmt.reset();
                    stmt.bindInt64(1, key);
                }
                positioned = stmt.step();
                if (!positioned) return true;
                at = static_cast<std::uint32_t>(sqlite3_column_int64(row, 0));
            }
            if (at != key) return true;
            for (int c = 1; c < sqlite3_column_count(row); ++c) {
                // The stored bytes as they are, without a copy to end them with a NUL.
                const auto* text = static_cast<const char*>(sqlite3_column_blob(row, c));
                if (text == nullptr) continue;
                std::string_view view(text, static_cast<std::size_t>(sqlite3_column_bytes(row, c)));
                view = view.substr(0, view.find('\0'));  // LIKE reads a text up to its first NUL
                if (holds(foldCase ? std::string_view(foldAsciiCase(view)) : view, sought))
                    return false;
            }
            return true;
        });
    }

    sqlite3* db_;
    const NgramIndex& index_;
    FormRows formRows_;
    std::optional<Statement> texts_;  // the key and the indexed columns, from a key on
    std::string excludedQuery_;
    Keys excluded_;
};

NgramRows::NgramRows(sqlite3* db, const NgramIndex& index)
    : impl_(std::make_unique<Impl>(db, index)), index_(index) {}

NgramRows::~NgramRows() = default;

Keys NgramRows::rowsOf(std::string_view query) {
    const Terms terms = decodeSearch(query);
    const ReadTransaction reading(impl_->db());
    return impl_->rowsOf(terms);
}

Keys NgramRows::rowsOutside(std::string_view query, std::string_view excluded) {
    const ReadTransaction reading(impl_->db());
    Keys rows = impl_->rowsOf(decodeSearch(query));
    const Keys& shown = impl_->excludedRows(excluded);
    Keys rest;
    std::set_difference(rows.begin(), rows.end(), shown.begin(), shown.end(),
                        std::back_inserter(rest));
    return rest;
}

}  // namespace db
