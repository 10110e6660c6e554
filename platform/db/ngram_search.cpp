#include "ngram_search.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>

#include "database_error.h"
#include "ngram_index.h"
#include "statement.h"

namespace db {
namespace {

using Keys = std::vector<std::uint32_t>;
using Terms = std::vector<std::vector<std::string>>;

enum Column { kResult = 0, kQuery = 1, kExcluded = 2 };
enum Argument : int { kHasExcluded = 1 };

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

// The rows of the forms searched last, shared by both functions of a connection: a count of
// other names right after a search, and the widened search after it, verify nothing twice. The
// index and the file never change while the connection is open.
class FormRows {
  public:
    const Keys* find(const std::string& form) const {
        for (const auto& [cached, keys] : entries_)
            if (cached == form) return &keys;
        return nullptr;
    }
    void keep(const std::string& form, const Keys& keys) {
        if (entries_.size() == kForms) entries_.erase(entries_.begin());
        entries_.emplace_back(form, keys);
    }

  private:
    static constexpr std::size_t kForms = 16;
    std::vector<std::pair<std::string, Keys>> entries_;
};

struct Table : sqlite3_vtab {
    sqlite3* db = nullptr;
    const NgramIndex* index = nullptr;
    std::shared_ptr<FormRows> formRows;
    bool counting = false;
    std::optional<Statement> texts;  // the key and the indexed columns, from a key on

    Statement& textStatement() {
        if (!texts) {
            const IndexedTable& t = index->table();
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
            texts.emplace(db, sql);
        }
        return *texts;
    }

    // Keeps the candidates whose texts hold the form, as LIKE compares characters. Close
    // candidates are reached by reading on, distant ones by seeking.
    void verify(Keys& keys, const std::string& form) {
        constexpr std::uint32_t kReadOn = 16;
        const bool foldCase = std::any_of(form.begin(), form.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        });
        const std::string sought = foldCase ? foldAsciiCase(form) : form;
        Statement& stmt = textStatement();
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
        stmt.reset();
    }

    Keys firstTermRows(const std::string& form) {
        if (const Keys* cached = formRows->find(form)) return *cached;
        Keys keys = index->candidates(form);
        if (!NgramIndex::answersExactly(form)) verify(keys, form);
        formRows->keep(form, keys);
        return keys;
    }

    // The first term's rows from the index; every later term only keeps some of them.
    Keys rowsOf(const Terms& terms) {
        Keys result;
        for (std::size_t t = 0; t < terms.size(); ++t) {
            Keys term;
            for (const std::string& form : terms[t]) {
                Keys keys = t == 0 ? firstTermRows(form) : result;
                if (t > 0) {
                    index->keepCandidates(keys, form);
                    if (!NgramIndex::answersExactly(form)) verify(keys, form);
                }
                Keys merged;
                std::set_union(term.begin(), term.end(), keys.begin(), keys.end(),
                               std::back_inserter(merged));
                term = std::move(merged);
            }
            result = std::move(term);
            if (result.empty()) break;
        }
        return result;
    }

    // The rows a count leaves out are the same for every count of one statement.
    const Keys& excludedRows(std::string_view query) {
        if (query != excludedQuery) {
            excluded = rowsOf(decodeSearch(query));
            excludedQuery = query;
        }
        return excluded;
    }
    std::string excludedQuery;
    Keys excluded;
};

struct Cursor : sqlite3_vtab_cursor {
    Keys keys;
    std::size_t at = 0;
    sqlite3_int64 count = 0;
    bool done = true;
};

int fail(sqlite3_vtab* vtab, const char* message) {
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message);
    return SQLITE_ERROR;
}

// What each of the two functions is registered with.
struct Registration {
    const NgramIndex* index;
    std::shared_ptr<FormRows> formRows;
    bool counting;
};

int xConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char** error) {
    const auto* registration = static_cast<const Registration*>(aux);
    const int rc = sqlite3_declare_vtab(
        db, registration->counting
                ? "CREATE TABLE x(total INTEGER, query HIDDEN, excluded HIDDEN)"
                : "CREATE TABLE x(rowkey INTEGER, query HIDDEN, excluded HIDDEN)");
    if (rc != SQLITE_OK) {
        *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    auto* table = new Table();
    table->db = db;
    table->index = registration->index;
    table->formRows = registration->formRows;
    table->counting = registration->counting;
    *out = table;
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab* vtab) {
    delete static_cast<Table*>(vtab);
    return SQLITE_OK;
}

int xBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    int query = -1, excluded = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn != kQuery && c.iColumn != kExcluded) continue;
        // Without its query the function has no rows to give: that plan must not be chosen.
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) return SQLITE_CONSTRAINT;
        (c.iColumn == kQuery ? query : excluded) = i;
    }
    if (query < 0) return SQLITE_CONSTRAINT;
    info->aConstraintUsage[query].argvIndex = 1;
    info->aConstraintUsage[query].omit = 1;
    if (excluded >= 0) {
        info->aConstraintUsage[excluded].argvIndex = 2;
        info->aConstraintUsage[excluded].omit = 1;
        info->idxNum = kHasExcluded;
    }
    if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == kResult && !info->aOrderBy[0].desc)
        info->orderByConsumed = 1;
    info->estimatedCost = 10;
    info->estimatedRows = 100;
    return SQLITE_OK;
}

int xOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = new Cursor();
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* cursor) {
    delete static_cast<Cursor*>(cursor);
    return SQLITE_OK;
}

std::string_view textOf(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)))
                : std::string_view();
}

int xFilter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv) {
    auto* cursor = static_cast<Cursor*>(base);
    auto* table = static_cast<Table*>(base->pVtab);
    try {
        cursor->keys = argc > 0 && sqlite3_value_type(argv[0]) != SQLITE_NULL
                           ? table->rowsOf(decodeSearch(textOf(argv[0])))
                           : Keys();
        if ((idxNum & kHasExcluded) && argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL) {
            const Keys& shown = table->excludedRows(textOf(argv[1]));
            Keys rest;
            std::set_difference(cursor->keys.begin(), cursor->keys.end(), shown.begin(),
                                shown.end(), std::back_inserter(rest));
            cursor->keys = std::move(rest);
        }
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (const std::exception& failure) {
        return fail(table, failure.what());
    }
    cursor->at = 0;
    cursor->count = static_cast<sqlite3_int64>(cursor->keys.size());
    if (table->counting) {
        cursor->keys.clear();
        cursor->done = false;
    } else {
        cursor->done = cursor->keys.empty();
    }
    return SQLITE_OK;
}

int xNext(sqlite3_vtab_cursor* base) {
    auto* cursor = static_cast<Cursor*>(base);
    const bool counting = static_cast<Table*>(base->pVtab)->counting;
    cursor->done = counting || ++cursor->at >= cursor->keys.size();
    return SQLITE_OK;
}

int xEof(sqlite3_vtab_cursor* base) { return static_cast<Cursor*>(base)->done ? 1 : 0; }

int xColumn(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
    auto* cursor = static_cast<Cursor*>(base);
    if (column != kResult) return SQLITE_OK;  // the arguments read back as NULL
    if (static_cast<Table*>(base->pVtab)->counting)
        sqlite3_result_int64(context, cursor->count);
    else
        sqlite3_result_int64(context, cursor->keys[cursor->at]);
    return SQLITE_OK;
}

int xRowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
    auto* cursor = static_cast<Cursor*>(base);
    *rowid = cursor->keys.empty() ? 0 : cursor->keys[cursor->at];
    return SQLITE_OK;
}

sqlite3_module makeModule() {
    sqlite3_module module{};
    module.iVersion = 0;
    module.xCreate = nullptr;  // eponymous only: no CREATE VIRTUAL TABLE
    module.xConnect = xConnect;
    module.xBestIndex = xBestIndex;
    module.xDisconnect = xDisconnect;
    module.xDestroy = xDisconnect;
    module.xOpen = xOpen;
    module.xClose = xClose;
    module.xFilter = xFilter;
    module.xNext = xNext;
    module.xEof = xEof;
    module.xColumn = xColumn;
    module.xRowid = xRowid;
    return module;
}

const sqlite3_module kModule = makeModule();

}  // namespace

void registerNgramSearch(sqlite3* db, const NgramIndex& index) {
    const auto formRows = std::make_shared<FormRows>();
    for (const auto& [name, counting] :
         {std::pair{"ngram_search", false}, std::pair{"ngram_count", true}}) {
        const int rc = sqlite3_create_module_v2(
            db, name, &kModule, new Registration{&index, formRows, counting},
            [](void* p) { delete static_cast<Registration*>(p); });
        if (rc != SQLITE_OK) throw DatabaseError(sqlite3_errmsg(db));
    }
}

std::string encodeNgramSearch(const std::vector<std::vector<std::string>>& terms) {
    std::string out;
    for (const auto& forms : terms) {
        if (!out.empty()) out += ';';
        for (const std::string& form : forms) out += std::to_string(form.size()) + ':' + form;
    }
    return out;
}

}  // namespace db
