#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace db {

// One row of a rowid table as its SQLite file stores it: the key, and the part of its record
// that lies on the row's own page.
struct StoredRow {
    std::int64_t key = 0;
    std::span<const std::byte> record;
    bool whole = true;  // false when the rest of the record lies on overflow pages
};

// The rows of the rowid table whose b-tree starts at `rootPage`, in key order, read straight from
// the bytes of its database file (the engine's documented file format); none for a table without
// rowid. Throws DatabaseError for bytes that are not such a tree.
class StoredRows {
  public:
    StoredRows(std::span<const std::byte> file, std::uint32_t rootPage);

    // True when the file keeps its texts as UTF-8, as the engine hands them out.
    bool utf8() const { return utf8_; }
    // Reads the next row into `row`; false after the last.
    bool next(StoredRow& row);

  private:
    struct Level {
        std::uint32_t page;
        std::uint32_t cell = 0;  // the next child to visit on an interior page
    };
    std::span<const std::byte> page(std::uint32_t number) const;
    std::size_t headerAt(std::uint32_t number) const { return number == 1 ? 100 : 0; }
    std::uint32_t cellCount(std::uint32_t number) const;
    std::size_t cellAt(std::uint32_t number, std::uint32_t cell) const;
    void descend(std::uint32_t number);
    bool rowidTree(std::uint32_t number) const;

    std::span<const std::byte> file_;
    std::size_t pageSize_ = 0;
    std::size_t usableSize_ = 0;
    bool utf8_ = false;
    std::vector<Level> path_;
};

// The bytes of column `column` of a record when it holds a text lying whole in `record`; an
// empty span for a NULL; none for any other value or a column the record does not hold.
std::optional<std::span<const std::byte>> storedText(std::span<const std::byte> record,
                                                     std::size_t column);

}  // namespace db
