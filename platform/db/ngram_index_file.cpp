#include "ngram_index_file.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "database_error.h"
#include "statement.h"
#include "stored_rows.h"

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

// The first page of the table's tree, and where each indexed column stands in its records.
struct TableLayout {
    std::uint32_t rootPage = 0;
    std::vector<std::size_t> fields;
};

TableLayout layoutOf(sqlite3* db, const IndexedTable& table) {
    TableLayout layout;
    Statement root(db,
                   "SELECT rootpage FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE "
                   "NOCASE");
    root.bindText(1, table.table);
    if (!root.step()) throw DatabaseError("no table " + table.table + " to index");
    layout.rootPage = static_cast<std::uint32_t>(sqlite3_column_int64(root.get(), 0));
    // Records hold the columns in their declared order, the virtual generated ones left out.
    Statement columns(db, "SELECT name FROM pragma_table_xinfo(?1) WHERE hidden <> 2 ORDER BY cid");
    columns.bindText(1, table.table);
    std::vector<std::string> stored;
    while (columns.step())
        stored.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 0)));
    for (const std::string& column : table.columns) {
        std::size_t field = 0;
        while (field < stored.size() && sqlite3_stricmp(stored[field].c_str(), column.c_str()) != 0)
            ++field;
        if (field == stored.size()) throw DatabaseError("no column " + column + " to index");
        layout.fields.push_back(field);
    }
    return layout;
}

// Where the row's texts lie in the file, each checked against the engine's own reading of it
// (`values`, whole); nothing when one of them is not there whole.
std::vector<FilePlace> placesOf(std::span<const std::byte> file, const StoredRow& row,
                                const TableLayout& layout,
                                const std::vector<std::string_view>& values) {
    std::vector<FilePlace> places;
    for (std::size_t c = 0; c < layout.fields.size(); ++c) {
        const std::optional<std::span<const std::byte>> text =
            storedText(row.record, layout.fields[c]);
        if (!text || text->size() != values[c].size() ||
            std::memcmp(text->data(), values[c].data(), values[c].size()) != 0)
            return {};
        places.push_back(
            {static_cast<std::uint64_t>(text->data() - file.data()),
             static_cast<std::uint32_t>(std::min(values[c].find('\0'), values[c].size()))});
    }
    return places;
}

}  // namespace

std::string indexDatabaseFile(const std::string& path, const IndexedTable& table) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DatabaseError("cannot read " + path);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> db(raw, sqlite3_close_v2);
    if (rc != SQLITE_OK) throw DatabaseError(raw ? sqlite3_errmsg(raw) : "out of memory");

    std::string sql = "SELECT " + quoted(table.key);
    for (const std::string& column : table.columns) sql += ", " + quoted(column);
    sql += " FROM " + quoted(table.table) + " ORDER BY " + quoted(table.key);
    Statement rows(db.get(), sql);
    const auto bytes = std::as_bytes(std::span(file.data(), file.size()));
    const TableLayout layout = layoutOf(db.get(), table);
    StoredRows stored(bytes, layout.rootPage);
    // Without UTF-8 records the engine's texts are not the stored bytes.
    StoredRow next;
    bool more = stored.utf8() && stored.next(next);
    NgramIndexBuilder builder;
    std::vector<std::string_view> values(table.columns.size()), texts(table.columns.size());
    while (rows.step()) {
        const sqlite3_int64 key = sqlite3_column_int64(rows.get(), 0);
        if (key < 0 || key > 0xFFFFFFFFLL)
            throw DatabaseError("a row key is out of the index's range");
        for (std::size_t c = 0; c < texts.size(); ++c) {
            const int column = static_cast<int>(c) + 1;
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), column));
            values[c] = std::string_view(
                text ? text : "",
                static_cast<std::size_t>(sqlite3_column_bytes(rows.get(), column)));
            // LIKE reads a text up to its first NUL, and so does the index.
            texts[c] = values[c].substr(0, values[c].find('\0'));
            if (!isValidUtf8(texts[c]))
                throw DatabaseError("row " + std::to_string(key) +
                                    " holds a text that is not valid UTF-8");
        }
        // The stored rows come in key order too, when the key is the table's rowid.
        while (more && next.key < key) more = stored.next(next);
        const bool found = more && next.key == key && next.whole;
        builder.addRow(static_cast<std::uint32_t>(key), texts,
                       found ? placesOf(bytes, next, layout, values) : std::vector<FilePlace>());
    }
    return builder.serialize(table, databaseFingerprint(bytes), file.size());
}

}  // namespace db
