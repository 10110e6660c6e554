/*
 * Reads a database file twice, once as plain bytes for the fingerprint and once through SQLite for
 * its rows, and joins both in one serialized index. Each row's texts are checked and handed to the
 * builder in key order, and the index is written after the last row.
 */
#include "ngram_index_file.h"

#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "database_error.h"
#include "statement.h"

namespace db {
namespace {

std::string quoted(const std::string& name) {
    // %w doubles quotes inside the name, so a"b becomes "a""b". The result is null when memory
    // runs out, which sqlite3_free accepts.
    char* sql = sqlite3_mprintf("\"%w\"", name.c_str());
    std::string out = sql ? sql : "";
    sqlite3_free(sql);
    return out;
}

}  // namespace

std::string indexDatabaseFile(const std::string& path, const IndexedTable& table) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DatabaseError("cannot read " + path);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // Owned before `rc` is checked, because a failed open usually still leaves a handle to close.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> db(raw, sqlite3_close_v2);
    if (rc != SQLITE_OK) throw DatabaseError(raw ? sqlite3_errmsg(raw) : "out of memory");

    std::string sql = "SELECT " + quoted(table.key);
    for (const std::string& column : table.columns) sql += ", " + quoted(column);
    sql += " FROM " + quoted(table.table) + " ORDER BY " + quoted(table.key);
    Statement rows(db.get(), sql);
    NgramIndexBuilder builder;
    std::vector<std::string_view> texts(table.columns.size());
    while (rows.step()) {
        const sqlite3_int64 key = sqlite3_column_int64(rows.get(), 0);
        // The index stores keys as unsigned 32-bit numbers; the cast below would otherwise cut off
        // the higher bits.
        if (key < 0 || key > 0xFFFFFFFFLL)
            throw DatabaseError("a row key is out of the index's range");
        for (std::size_t c = 0; c < texts.size(); ++c) {
            const auto* text = reinterpret_cast<const char*>(
                sqlite3_column_text(rows.get(), static_cast<int>(c) + 1));
            // LIKE reads a text up to its first NUL, and so does the index.
            texts[c] = text ? std::string_view(text, std::strlen(text)) : std::string_view();
            if (!isValidUtf8(texts[c]))
                throw DatabaseError("row " + std::to_string(key) +
                                    " holds a text that is not valid UTF-8");
        }
        // The views point into SQLite's buffers, which last only until the next step, so the row
        // has to be added now.
        builder.addRow(static_cast<std::uint32_t>(key), texts);
    }
    const auto bytes = std::as_bytes(std::span(file.data(), file.size()));
    return builder.serialize(table, databaseFingerprint(bytes), file.size());
}

}  // namespace db
