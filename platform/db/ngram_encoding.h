#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "database_error.h"

// How the search index writes its numbers: varints of seven bits a byte, lowest first, and
// fixed-size values in the machine's order. Reading past the bytes means a damaged index.
namespace db::ngram_encoding {

inline void putVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

template <typename T>
void putFixed(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

inline std::uint64_t getVarint(const std::byte*& p, const std::byte* end) {
    std::uint64_t value = 0;
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        const auto b = static_cast<std::uint8_t>(*p++);
        value |= std::uint64_t{b & 0x7Fu} << shift;
        if (b < 0x80) return value;
    }
    throw DatabaseError("the search index is damaged");
}

template <typename T>
T getFixed(std::span<const std::byte> bytes, std::size_t at) {
    if (at + sizeof(T) > bytes.size()) throw DatabaseError("the search index is damaged");
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

}  // namespace db::ngram_encoding
