#include "ngram_search.h"

#include <sqlite3.h>

#include <new>
#include <stdexcept>
#include <string_view>

#include "database_error.h"
#include "ngram_rows.h"

namespace db {
namespace {

using Keys = NgramRows::Keys;

enum Column { kResult = 0, kQuery = 1 };

struct Table : sqlite3_vtab {
    NgramRows* rows = nullptr;
};

struct Cursor : sqlite3_vtab_cursor {
    Keys keys;
    std::size_t at = 0;
};

int fail(sqlite3_vtab* vtab, const char* message) {
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message);
    return SQLITE_ERROR;
}

int xConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char** error) {
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(rowkey INTEGER, query HIDDEN)");
    if (rc != SQLITE_OK) {
        *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    auto* table = new Table();
    table->rows = static_cast<NgramRows*>(aux);
    *out = table;
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab* vtab) {
    delete static_cast<Table*>(vtab);
    return SQLITE_OK;
}

int xBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    int query = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn != kQuery) continue;
        // Without its query the function has no rows to give: that plan must not be chosen.
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) return SQLITE_CONSTRAINT;
        query = i;
    }
    if (query < 0) return SQLITE_CONSTRAINT;
    info->aConstraintUsage[query].argvIndex = 1;
    info->aConstraintUsage[query].omit = 1;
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

int xFilter(sqlite3_vtab_cursor* base, int, const char*, int argc, sqlite3_value** argv) {
    auto* cursor = static_cast<Cursor*>(base);
    auto* table = static_cast<Table*>(base->pVtab);
    try {
        const bool searched = argc > 0 && sqlite3_value_type(argv[0]) != SQLITE_NULL;
        cursor->keys = searched ? table->rows->rowsOf(textOf(argv[0])) : Keys();
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (const std::exception& failure) {
        return fail(table, failure.what());
    }
    cursor->at = 0;
    return SQLITE_OK;
}

int xNext(sqlite3_vtab_cursor* base) {
    ++static_cast<Cursor*>(base)->at;
    return SQLITE_OK;
}

int xEof(sqlite3_vtab_cursor* base) {
    const auto* cursor = static_cast<Cursor*>(base);
    return cursor->at >= cursor->keys.size() ? 1 : 0;
}

int xColumn(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
    const auto* cursor = static_cast<Cursor*>(base);
    if (column == kResult) sqlite3_result_int64(context, cursor->keys[cursor->at]);
    return SQLITE_OK;  // the argument reads back as NULL
}

int xRowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
    const auto* cursor = static_cast<Cursor*>(base);
    *rowid = cursor->at < cursor->keys.size() ? cursor->keys[cursor->at] : 0;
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

void registerNgramSearch(sqlite3* db, NgramRows& rows) {
    if (sqlite3_create_module_v2(db, kNgramSearch, &kModule, &rows, nullptr) != SQLITE_OK)
        throw DatabaseError(sqlite3_errmsg(db));
}

std::string encodeNgramSearch(const NgramTerms& terms, const std::vector<NgramTerms>& wider) {
    // Forms as their length and bytes, ';' between terms, '|' before each wider search.
    std::string out;
    const auto put = [&](const NgramTerms& list) {
        for (std::size_t t = 0; t < list.size(); ++t) {
            if (t > 0) out += ';';
            for (const std::string& form : list[t]) out += std::to_string(form.size()) + ':' + form;
        }
    };
    put(terms);
    for (const NgramTerms& extra : wider) {
        out += '|';
        put(extra);
    }
    return out;
}

}  // namespace db
