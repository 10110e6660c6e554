#include "ngram_phrases.h"

#include <algorithm>
#include <bit>
#include <unordered_map>
#include <utility>

#include "database_error.h"
#include "ngram_encoding.h"

namespace db {
using namespace ngram_encoding;
namespace {

// Which rows hold something, one bit a row by its place among the rows.
using RowBits = std::vector<std::uint64_t>;

void setBit(RowBits& bits, std::size_t row) { bits[row / 64] |= std::uint64_t{1} << (row % 64); }

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The phrases of one length that enough rows hold: their characters, the rows holding all their
// pairs (`paired`) and the rows holding them (`holding`).
struct Level {
    std::vector<std::u32string> texts;
    std::vector<RowBits> paired, holding;
};

}  // namespace

void NgramPhraseFinder::endRow(std::uint32_t key) {
    rowEnds_.push_back(places_.size());
    keys_.push_back(key);
}

std::string NgramPhraseFinder::serialize(const PairCharacters& characters) {
    const std::size_t rows = keys_.size();
    const std::uint32_t fewest =
        std::max<std::uint32_t>(static_cast<std::uint32_t>(rows / 32), kFewestPhraseRows);
    const std::size_t words = (rows + 63) / 64;
    const auto eachRow = [&](auto&& visit) {
        std::size_t at = 0;
        for (std::size_t row = 0; row < rows; ++row)
            for (; at < rowEnds_[row]; ++at) visit(row, at);
    };

    // Numbers that enough rows hold are kept, renumbered from 0 in the order first met; the
    // others become kNoPhrase. `holding` gets a bit for each row that holds a kept one.
    std::vector<std::uint32_t> renumbered;
    const auto keepFrequent = [&](std::size_t numbers, Level& level, auto&& describe) {
        std::vector<std::uint32_t> rowsHolding(numbers, 0), lastRow(numbers, kNoPhrase);
        eachRow([&](std::size_t row, std::size_t at) {
            const std::uint32_t n = places_[at];
            if (n == kNoPhrase || lastRow[n] == row) return;
            lastRow[n] = static_cast<std::uint32_t>(row);
            ++rowsHolding[n];
        });
        renumbered.assign(numbers, kNoPhrase);
        eachRow([&](std::size_t row, std::size_t at) {
            std::uint32_t& n = places_[at];
            if (n == kNoPhrase) return;
            if (rowsHolding[n] < fewest) {
                n = kNoPhrase;
                return;
            }
            if (renumbered[n] == kNoPhrase) {
                renumbered[n] = static_cast<std::uint32_t>(level.texts.size());
                level.texts.push_back(describe(n));
                level.holding.emplace_back(words, 0);
            }
            n = renumbered[n];
            setBit(level.holding[n], row);
        });
    };

    Level level;
    keepFrequent(pairs_, level, [&](std::uint32_t pair) {
        const std::array<char32_t, 2> both = characters(pair);
        return std::u32string(both.begin(), both.end());
    });
    // A pair is answered by its own list: the rows holding its pairs are those holding it.
    level.paired = level.holding;

    struct Found {
        std::string text;
        std::vector<std::uint32_t> without;  // keys of the rows with its pairs but not it
    };
    std::vector<Found> found;
    for (std::size_t length = 3; length <= kLongestPhrase && !level.texts.empty(); ++length) {
        // A phrase one longer at a place is the shorter one there and the one after it.
        std::unordered_map<std::uint64_t, std::uint32_t> numbers;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> parts;
        for (std::size_t at = 0; at + 1 < places_.size(); ++at) {
            const std::uint32_t first = places_[at], second = places_[at + 1];
            if (first == kNoPhrase || second == kNoPhrase) {
                places_[at] = kNoPhrase;
                continue;
            }
            const auto [entry, added] = numbers.try_emplace(
                (std::uint64_t{first} << 32) | second, static_cast<std::uint32_t>(parts.size()));
            if (added) parts.emplace_back(first, second);
            places_[at] = entry->second;
        }
        if (!places_.empty()) places_.back() = kNoPhrase;
        Level longer;
        keepFrequent(parts.size(), longer, [&](std::uint32_t n) {
            return level.texts[parts[n].first] + level.texts[parts[n].second].back();
        });
        longer.paired.assign(longer.texts.size(), RowBits(words));
        for (std::uint32_t n = 0; n < parts.size(); ++n) {
            const std::uint32_t kept = renumbered[n];
            if (kept == kNoPhrase) continue;
            RowBits& paired = longer.paired[kept];
            const RowBits &a = level.paired[parts[n].first], &b = level.paired[parts[n].second];
            Found phrase;
            for (char32_t c : longer.texts[kept]) appendUtf8(phrase.text, c);
            for (std::size_t w = 0; w < words; ++w) {
                paired[w] = a[w] & b[w];
                for (std::uint64_t rest = paired[w] & ~longer.holding[kept][w]; rest != 0;
                     rest &= rest - 1)
                    phrase.without.push_back(keys_[w * 64 + std::countr_zero(rest)]);
            }
            found.push_back(std::move(phrase));
        }
        level = std::move(longer);
    }
    places_ = {};
    rowEnds_ = {};

    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.text < b.text; });
    std::string entries;
    std::string out;
    putFixed<std::uint32_t>(out, static_cast<std::uint32_t>(found.size()));
    for (const Found& phrase : found) {
        putFixed<std::uint64_t>(out, entries.size());
        putVarint(entries, phrase.text.size());
        entries += phrase.text;
        putVarint(entries, phrase.without.size());
        std::uint32_t previous = 0;
        for (std::uint32_t key : phrase.without) {
            putVarint(entries, key - previous);
            previous = key;
        }
    }
    putFixed<std::uint64_t>(out, entries.size());
    return out + entries;
}

NgramPhrases::NgramPhrases(std::span<const std::byte> bytes) {
    count_ = getFixed<std::uint32_t>(bytes, 0);
    const std::size_t offsets = (std::size_t{count_} + 1) * 8;
    if (bytes.size() < 4 + offsets) throw DatabaseError("the search index is damaged");
    offsets_ = bytes.subspan(4, offsets);
    entries_ = bytes.subspan(4 + offsets);
    if (getFixed<std::uint64_t>(offsets_, std::size_t{count_} * 8) != entries_.size())
        throw DatabaseError("the search index is damaged");
}

std::string_view NgramPhrases::textAt(std::uint32_t phrase, const std::byte*& rest) const {
    const std::uint64_t at = getFixed<std::uint64_t>(offsets_, std::size_t{phrase} * 8);
    if (at > entries_.size()) throw DatabaseError("the search index is damaged");
    const std::byte* end = entries_.data() + entries_.size();
    rest = entries_.data() + at;
    const std::uint64_t size = getVarint(rest, end);
    if (size > static_cast<std::uint64_t>(end - rest))
        throw DatabaseError("the search index is damaged");
    const std::string_view text(reinterpret_cast<const char*>(rest), size);
    rest += size;
    return text;
}

bool NgramPhrases::keepHolding(std::vector<std::uint32_t>& keys, std::string_view keyword) const {
    std::uint32_t low = 0, high = count_;
    const std::byte* rest = nullptr;
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        if (textAt(mid, rest) < keyword)
            low = mid + 1;
        else
            high = mid;
    }
    if (low == count_ || textAt(low, rest) != keyword) return false;
    const std::byte* end = entries_.data() + entries_.size();
    std::uint64_t without = getVarint(rest, end);
    // Both ascending: one walk along the keys.
    std::size_t kept = 0, i = 0;
    std::uint64_t key = 0;
    for (; without > 0; --without) {
        key += getVarint(rest, end);
        for (; i < keys.size() && keys[i] < key; ++i) keys[kept++] = keys[i];
        if (i < keys.size() && keys[i] == key) ++i;
    }
    for (; i < keys.size(); ++i) keys[kept++] = keys[i];
    keys.resize(kept);
    return true;
}

}  // namespace db
