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

// The phrases of one length that at least `fewest` rows hold: their characters and, a bit a row,
// the rows holding all their pairs and those holding them. Only those can make a longer phrase
// with that many candidates.
struct Level {
    std::vector<std::u32string> texts;
    std::vector<RowBits> paired, holding;
};

std::uint32_t countCommon(const RowBits& a, const RowBits& b) {
    std::uint32_t common = 0;
    for (std::size_t w = 0; w < a.size(); ++w)
        common += static_cast<std::uint32_t>(std::popcount(a[w] & b[w]));
    return common;
}

// How a phrase's rows are written: those holding it, or those holding all its pairs that do not,
// whichever are fewer; either way they are read without the phrases inside it.
enum RowsKind : std::uint64_t { kHolding = 0, kPairedWithout = 1 };

}  // namespace

void NgramPhraseFinder::endRow(std::uint32_t key) {
    rowEnds_.push_back(places_.size());
    keys_.push_back(key);
}

std::string NgramPhraseFinder::serialize(const PairCharacters& characters) {
    const std::size_t rows = keys_.size();
    const std::uint32_t fewest = fewestStoredCandidates(rows);
    const std::size_t words = (rows + 63) / 64;
    const auto eachRow = [&](auto&& visit) {
        std::size_t at = 0;
        for (std::size_t row = 0; row < rows; ++row)
            for (; at < rowEnds_[row]; ++at) visit(row, at);
    };
    // The rows holding each of `numbers` at the places, ascending.
    const auto rowsHolding = [&](std::size_t numbers) {
        std::vector<std::vector<std::uint32_t>> holders(numbers);
        eachRow([&](std::size_t row, std::size_t at) {
            const std::uint32_t n = places_[at];
            if (n == kNoPhrase) return;
            std::vector<std::uint32_t>& held = holders[n];
            if (held.empty() || held.back() != row) held.push_back(static_cast<std::uint32_t>(row));
        });
        return holders;
    };
    // The numbers at the places held by at least `fewest` rows become the next level, numbered
    // from 0 in their order; the others become kNoPhrase.
    const auto keepFrequent = [&](const std::vector<std::vector<std::uint32_t>>& holders,
                                  auto&& describe, auto&& paired) {
        Level level;
        std::vector<std::uint32_t> renumbered(holders.size(), kNoPhrase);
        for (std::uint32_t n = 0; n < holders.size(); ++n) {
            if (holders[n].size() < fewest) continue;
            renumbered[n] = static_cast<std::uint32_t>(level.texts.size());
            level.texts.push_back(describe(n));
            RowBits& bits = level.holding.emplace_back(words, 0);
            for (std::uint32_t row : holders[n]) setBit(bits, row);
            level.paired.push_back(paired(n, bits));
        }
        for (std::uint32_t& n : places_)
            if (n != kNoPhrase) n = renumbered[n];
        return level;
    };

    // A pair's own list is exact: only the frequent pairs make longer phrases.
    Level level = keepFrequent(
        rowsHolding(pairs_),
        [&](std::uint32_t pair) {
            const std::array<char32_t, 2> both = characters(pair);
            return std::u32string(both.begin(), both.end());
        },
        [](std::uint32_t, const RowBits& holding) { return holding; });

    struct Found {
        std::string text;
        RowsKind kind = kHolding;
        std::vector<std::uint32_t> keys;
    };
    std::vector<Found> found;
    for (std::size_t length = 3; length <= kLongestPhrase && !level.texts.empty(); ++length) {
        // A phrase one longer is two of the shorter ones overlapping, occurring in a text or not:
        // its candidates are the rows holding both. It is stored when they are many.
        std::unordered_map<std::u32string, std::vector<std::uint32_t>> byStart;
        for (std::uint32_t b = 0; b < level.texts.size(); ++b)
            byStart[level.texts[b].substr(0, length - 2)].push_back(b);
        std::unordered_map<std::uint64_t, std::uint32_t> numbers;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> parts;
        for (std::uint32_t a = 0; a < level.texts.size(); ++a) {
            const auto next = byStart.find(level.texts[a].substr(1));
            if (next == byStart.end()) continue;
            for (std::uint32_t b : next->second) {
                if (countCommon(level.holding[a], level.holding[b]) < fewest) continue;
                numbers.emplace((std::uint64_t{a} << 32) | b,
                                static_cast<std::uint32_t>(parts.size()));
                parts.emplace_back(a, b);
            }
        }
        // The stored phrases where they stand.
        for (std::size_t at = 0; at + 1 < places_.size(); ++at) {
            const std::uint32_t first = places_[at], second = places_[at + 1];
            const auto number = first == kNoPhrase || second == kNoPhrase
                                    ? numbers.end()
                                    : numbers.find((std::uint64_t{first} << 32) | second);
            places_[at] = number == numbers.end() ? kNoPhrase : number->second;
        }
        if (!places_.empty()) places_.back() = kNoPhrase;

        const std::vector<std::vector<std::uint32_t>> holders = rowsHolding(parts.size());
        const auto textOf = [&](std::uint32_t n) {
            return level.texts[parts[n].first] + level.texts[parts[n].second].back();
        };
        for (std::uint32_t n = 0; n < parts.size(); ++n) {
            Found phrase;
            for (char32_t c : textOf(n)) appendUtf8(phrase.text, c);
            const RowBits &a = level.paired[parts[n].first], &b = level.paired[parts[n].second];
            const std::vector<std::uint32_t>& held = holders[n];
            if (2 * held.size() <= countCommon(a, b)) {
                for (std::uint32_t row : held) phrase.keys.push_back(keys_[row]);
            } else {
                phrase.kind = kPairedWithout;
                std::size_t next = 0;
                for (std::size_t w = 0; w < words; ++w)
                    for (std::uint64_t common = a[w] & b[w]; common != 0; common &= common - 1) {
                        const std::size_t row = w * 64 + std::countr_zero(common);
                        for (; next < held.size() && held[next] < row; ++next) {
                        }
                        if (next == held.size() || held[next] != row)
                            phrase.keys.push_back(keys_[row]);
                    }
            }
            found.push_back(std::move(phrase));
        }
        level = keepFrequent(holders, textOf, [&](std::uint32_t n, const RowBits&) {
            RowBits paired = level.paired[parts[n].first];
            const RowBits& b = level.paired[parts[n].second];
            for (std::size_t w = 0; w < words; ++w) paired[w] &= b[w];
            return paired;
        });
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
        putVarint(entries, (std::uint64_t{phrase.keys.size()} << 1) | phrase.kind);
        std::uint32_t previous = 0;
        for (std::uint32_t key : phrase.keys) {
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
    const std::uint64_t written = getVarint(rest, end);
    const bool holding = (written & 1) == kHolding;
    // Both ascending: one walk along the keys, keeping those listed or those not listed.
    std::size_t kept = 0, i = 0;
    std::uint64_t key = 0;
    for (std::uint64_t listed = written >> 1; listed > 0; --listed) {
        key += getVarint(rest, end);
        for (; i < keys.size() && keys[i] < key; ++i)
            if (!holding) keys[kept++] = keys[i];
        if (i < keys.size() && keys[i] == key) {
            if (holding) keys[kept++] = keys[i];
            ++i;
        }
    }
    if (!holding)
        for (; i < keys.size(); ++i) keys[kept++] = keys[i];
    keys.resize(kept);
    return true;
}

}  // namespace db
