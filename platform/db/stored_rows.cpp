#include "stored_rows.h"

#include <cstring>

#include "database_error.h"

namespace db {
namespace {

constexpr char kFileMagic[] = "SQLite format 3";  // with its NUL: the first 16 bytes
constexpr std::uint8_t kInteriorTable = 5;
constexpr std::uint8_t kLeafTable = 13;
constexpr std::size_t kDeepest = 64;  // far deeper than any tree of 2^64 rows

[[noreturn]] void damaged() { throw DatabaseError("the database file is not a table's b-tree"); }

std::uint8_t byteAt(std::span<const std::byte> bytes, std::size_t at) {
    if (at >= bytes.size()) damaged();
    return static_cast<std::uint8_t>(bytes[at]);
}

// The engine's variable-length integer: big-endian, seven bits a byte, the ninth byte whole; none
// when it runs past the bytes.
std::optional<std::uint64_t> varintIn(std::span<const std::byte> bytes, std::size_t& at) {
    std::uint64_t value = 0;
    for (int i = 0; i < 9 && at < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[at++]);
        if (i == 8) return (value << 8) | b;
        value = (value << 7) | (b & 0x7F);
        if (b < 0x80) return value;
    }
    return std::nullopt;
}

std::uint64_t varint(std::span<const std::byte> bytes, std::size_t& at) {
    const std::optional<std::uint64_t> value = varintIn(bytes, at);
    if (!value) damaged();
    return *value;
}

std::uint32_t bigEndian(std::span<const std::byte> bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | byteAt(bytes, at + i);
    return value;
}

// The bytes a value of a record's serial type takes in the record's body.
std::uint64_t bodySize(std::uint64_t type) {
    constexpr std::uint8_t kSizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0, 0};
    return type >= 12 ? (type - 12) / 2 : kSizes[type];
}

}  // namespace

StoredRows::StoredRows(std::span<const std::byte> file, std::uint32_t rootPage) : file_(file) {
    if (file.size() < 100 || std::memcmp(file.data(), kFileMagic, sizeof kFileMagic) != 0)
        damaged();
    const std::uint32_t size = bigEndian(file, 16, 2);
    pageSize_ = size == 1 ? 65536 : size;
    const std::uint8_t reserved = byteAt(file, 20);
    if (pageSize_ < 512 || pageSize_ <= reserved + 480u) damaged();
    usableSize_ = pageSize_ - reserved;
    utf8_ = bigEndian(file, 56, 4) == 1;
    // A table without rowid keeps its rows in an index's tree, by its primary key.
    if (rowidTree(rootPage)) descend(rootPage);
}

std::span<const std::byte> StoredRows::page(std::uint32_t number) const {
    if (number == 0 || (std::uint64_t{number} * pageSize_) > file_.size()) damaged();
    return file_.subspan((std::size_t{number} - 1) * pageSize_, pageSize_);
}

std::uint32_t StoredRows::cellCount(std::uint32_t number) const {
    return bigEndian(page(number), headerAt(number) + 3, 2);
}

std::size_t StoredRows::cellAt(std::uint32_t number, std::uint32_t cell) const {
    const std::size_t header = headerAt(number);
    const bool leaf = byteAt(page(number), header) == kLeafTable;
    return bigEndian(page(number), header + (leaf ? 8 : 12) + 2 * std::size_t{cell}, 2);
}

void StoredRows::descend(std::uint32_t number) {
    const std::uint8_t kind = byteAt(page(number), headerAt(number));
    if ((kind != kInteriorTable && kind != kLeafTable) || path_.size() == kDeepest) damaged();
    path_.push_back({number});
}

bool StoredRows::rowidTree(std::uint32_t number) const {
    const std::uint8_t kind = byteAt(page(number), headerAt(number));
    return kind == kInteriorTable || kind == kLeafTable;
}

bool StoredRows::next(StoredRow& row) {
    while (!path_.empty()) {
        Level& level = path_.back();
        const std::span<const std::byte> bytes = page(level.page);
        const std::size_t header = headerAt(level.page);
        const std::uint32_t cells = cellCount(level.page);
        if (byteAt(bytes, header) == kInteriorTable) {
            // Each cell's child holds the keys up to the cell's; the right-most child the rest.
            if (level.cell > cells) {
                path_.pop_back();
                continue;
            }
            const std::uint32_t child = level.cell < cells
                                            ? bigEndian(bytes, cellAt(level.page, level.cell), 4)
                                            : bigEndian(bytes, header + 8, 4);
            ++level.cell;
            descend(child);
            continue;
        }
        if (level.cell == cells) {
            path_.pop_back();
            continue;
        }
        std::size_t at = cellAt(level.page, level.cell++);
        const std::uint64_t payload = varint(bytes, at);
        row.key = static_cast<std::int64_t>(varint(bytes, at));
        // How much of the payload the page keeps, as the file format lays it down.
        const std::size_t most = usableSize_ - 35;
        const std::size_t least = (usableSize_ - 12) * 32 / 255 - 23;
        std::size_t local = payload;
        if (payload > most) {
            const std::size_t spread = least + (payload - least) % (usableSize_ - 4);
            local = spread <= most ? spread : least;
        }
        if (at + local > usableSize_) damaged();
        row.record = bytes.subspan(at, local);
        row.whole = local == payload;
        return true;
    }
    return false;
}

std::optional<std::span<const std::byte>> storedText(std::span<const std::byte> record,
                                                     std::size_t column) {
    // A header or a value running past the page's part of the record is read by the engine.
    std::size_t at = 0;
    const std::optional<std::uint64_t> headerSize = varintIn(record, at);
    if (!headerSize) return std::nullopt;
    std::uint64_t body = *headerSize;
    for (std::size_t c = 0; at < *headerSize; ++c) {
        const std::optional<std::uint64_t> type = varintIn(record, at);
        if (!type) return std::nullopt;
        if (c == column) {
            const bool text = *type >= 13 && *type % 2 == 1;
            const std::uint64_t size = bodySize(*type);
            if ((*type != 0 && !text) || body + size > record.size()) return std::nullopt;
            return record.subspan(body, size);
        }
        body += bodySize(*type);
    }
    return std::nullopt;
}

}  // namespace db
