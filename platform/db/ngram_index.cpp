#include "ngram_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <optional>

#include "database_error.h"
#include "ngram_encoding.h"
#include "ngram_phrases.h"

namespace db {
using namespace ngram_encoding;
namespace {

constexpr char kMagic[8] = {'O', 'M', 'B', 'N', 'G', 'R', 'M', '4'};
constexpr std::size_t kHeaderSize = 80;
constexpr std::size_t kDirectoryEntrySize = 24;
constexpr std::uint32_t kGramsPerBlock = 32;
constexpr std::uint64_t kPairFlag = std::uint64_t{1} << 42;
constexpr std::uint64_t kEmptySlot = ~std::uint64_t{0};
enum ListKind : std::uint8_t { kDeltas = 0, kBitmap = 1 };
constexpr std::uint32_t kNotInPlace = ~std::uint32_t{0};  // a place's size: the engine reads it
constexpr std::size_t kPlaceSize = 12;                    // offset and size

// The code points of valid UTF-8, ASCII letters lowered.
void codePoints(std::string_view text, std::vector<char32_t>& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        char32_t c = more == 0 ? lead : lead & (0x3F >> more);
        for (int k = 1; k <= more && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += more + 1;
        out.push_back(c >= U'A' && c <= U'Z' ? c + 32 : c);
    }
}

std::uint64_t single(char32_t c) { return c; }
std::uint64_t pair(char32_t a, char32_t b) {
    return kPairFlag | (std::uint64_t{a} << 21) | std::uint64_t{b};
}

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

// One row's list: gaps between keys, or a bitmap of the keys' range for the lists that hold one
// row in 32 or more. A bitmap answers whether it holds a row at once, which intersections and
// the counts of other names ask of the long lists row by row: worth up to four times the bytes.
std::string encodeList(const std::vector<std::uint32_t>& keys) {
    std::string deltas;
    std::uint32_t previous = 0;
    for (std::uint32_t key : keys) {
        putVarint(deltas, key - previous);
        previous = key;
    }
    std::string out;
    putVarint(out, keys.size());
    const std::uint32_t base = keys.front() & ~7u;
    const std::size_t bitmapBytes = (keys.back() - base) / 8 + 1;
    if (bitmapBytes < 4 * deltas.size()) {
        out += static_cast<char>(kBitmap);
        putVarint(out, base);
        std::string bits(bitmapBytes, '\0');
        for (std::uint32_t key : keys)
            bits[(key - base) / 8] |= static_cast<char>(1u << ((key - base) % 8));
        out += bits;
    } else {
        out += static_cast<char>(kDeltas);
        out += deltas;
    }
    return out;
}

// The eight bytes of a bitmap from `p` as one word, key order from its lowest bit; past `end`
// nothing is set.
std::uint64_t bitmapWord(const std::byte* p, const std::byte* end) {
    std::uint64_t bits = 0;
    if (std::endian::native == std::endian::little && end - p >= 8) {
        std::memcpy(&bits, p, 8);
        return bits;
    }
    for (int b = 0; b < 8 && p + b < end; ++b)
        bits |= std::uint64_t{static_cast<std::uint8_t>(p[b])} << (8 * b);
    return bits;
}

// On x86-64 built twice, so that a processor with an instruction that counts a word's bits uses
// it; the baseline's routine for it is a call per word. Elsewhere the compiler's own choice.
#if defined(__x86_64__) && defined(__GNUC__)
#define OMBRELIN_WITH_POPCNT __attribute__((target_clones("popcnt", "default")))
#else
#define OMBRELIN_WITH_POPCNT
#endif

// How many bits all of `bitmaps` (each `bytes` long from its pointer) have set at the same place:
// the one step that reads whole lists.
OMBRELIN_WITH_POPCNT std::uint32_t commonBits(std::span<const std::byte* const> bitmaps,
                                              std::size_t bytes) {
    std::uint32_t common = 0;
    std::size_t at = 0;
    for (; at + 8 <= bytes; at += 8) {
        std::uint64_t word = ~std::uint64_t{0};
        for (const std::byte* bits : bitmaps) {
            std::uint64_t next;
            std::memcpy(&next, bits + at, 8);
            word &= next;
        }
        common += static_cast<std::uint32_t>(__builtin_popcountll(word));
    }
    std::uint64_t word = at < bytes ? ~std::uint64_t{0} : 0;
    for (const std::byte* bits : bitmaps) word &= bitmapWord(bits + at, bits + bytes);
    return common + static_cast<std::uint32_t>(__builtin_popcountll(word));
}

// The gap to the next key of a list: one byte for the most.
std::uint32_t nextGap(const std::byte*& p, const std::byte* end) {
    const auto b = static_cast<std::uint8_t>(*p);
    if (b < 0x80) {
        ++p;
        return b;
    }
    return static_cast<std::uint32_t>(getVarint(p, end));
}

// Calls found(i) for each of the ascending `keys` that the encoded list [p, end) holds.
template <typename Found>
void eachCommon(const std::vector<std::uint32_t>& keys, const std::byte* p, const std::byte* end,
                Found found) {
    const auto kind = static_cast<std::uint8_t>(*p++);
    if (kind == kBitmap) {
        const auto base = static_cast<std::uint32_t>(getVarint(p, end));
        const std::uint64_t limit = base + std::uint64_t{8} * static_cast<std::uint64_t>(end - p);
        // Only the keys inside the bitmap's range are looked up.
        const auto first = std::lower_bound(keys.begin(), keys.end(), base);
        const auto last = std::lower_bound(first, keys.end(), limit);
        for (auto key = first; key != last; ++key) {
            const std::uint32_t bit = *key - base;
            if ((static_cast<std::uint8_t>(p[bit / 8]) >> (bit % 8)) & 1u)
                found(static_cast<std::size_t>(key - keys.begin()));
        }
        return;
    }
    // Both ascending: one walk along the list.
    std::size_t i = 0;
    std::uint32_t key = 0;
    while (p < end && i < keys.size()) {
        key += nextGap(p, end);
        while (i < keys.size() && keys[i] < key) ++i;
        if (i < keys.size() && keys[i] == key) found(i++);
    }
}

}  // namespace

std::uint64_t databaseFingerprint(std::span<const std::byte> file) {
    // Four independent lanes keep the multiplier busy: a few milliseconds for the whole file.
    std::uint64_t lanes[4] = {0x9E3779B97F4A7C15ULL, 0xC2B2AE3D27D4EB4FULL, 0x165667B19E3779F9ULL,
                              0x27D4EB2F165667C5ULL};
    std::size_t i = 0;
    for (; i + 32 <= file.size(); i += 32) {
        for (int lane = 0; lane < 4; ++lane) {
            std::uint64_t word;
            std::memcpy(&word, file.data() + i + 8 * lane, 8);
            lanes[lane] = (lanes[lane] ^ word) * 0x9FB21C651E98DF25ULL;
            lanes[lane] ^= lanes[lane] >> 29;
        }
    }
    std::uint64_t h = file.size();
    for (; i < file.size(); ++i) h = (h ^ static_cast<std::uint8_t>(file[i])) * 0x100000001B3ULL;
    for (std::uint64_t lane : lanes) h = mix(h ^ lane);
    return h;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        if (lead >= 0xC2 && lead < 0xE0)
            more = 1;
        else if (lead >= 0xE0 && lead < 0xF0)
            more = 2;
        else if (lead >= 0xF0 && lead < 0xF5)
            more = 3;
        else if (lead >= 0x80)
            return false;
        for (std::size_t k = 1; k <= more; ++k)
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        if (more > 0) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
                (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
                return false;
        }
        i += more + 1;
    }
    return true;
}

std::string foldAsciiCase(std::string_view text) {
    std::string folded(text);
    lowerAsciiLetters(folded);
    return folded;
}

void lowerAsciiLetters(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
}

void NgramIndexBuilder::grow() {
    std::vector<std::uint64_t> grams(std::max<std::size_t>(slotGrams_.size() * 2, 1 << 16),
                                     kEmptySlot);
    std::vector<std::uint32_t> lists(grams.size());
    const std::size_t mask = grams.size() - 1;
    for (std::size_t s = 0; s < slotGrams_.size(); ++s) {
        if (slotGrams_[s] == kEmptySlot) continue;
        std::size_t at = mix(slotGrams_[s]) & mask;
        while (grams[at] != kEmptySlot) at = (at + 1) & mask;
        grams[at] = slotGrams_[s];
        lists[at] = slotLists_[s];
    }
    slotGrams_ = std::move(grams);
    slotLists_ = std::move(lists);
}

std::uint32_t NgramIndexBuilder::listOf(std::uint64_t gram) {
    if ((grams_.size() + 1) * 2 > slotGrams_.size()) grow();
    const std::size_t mask = slotGrams_.size() - 1;
    std::size_t at = mix(gram) & mask;
    while (slotGrams_[at] != kEmptySlot) {
        if (slotGrams_[at] == gram) return slotLists_[at];
        at = (at + 1) & mask;
    }
    slotGrams_[at] = gram;
    slotLists_[at] = static_cast<std::uint32_t>(lists_.size());
    grams_.push_back(gram);
    lists_.emplace_back();
    return slotLists_[at];
}

void NgramIndexBuilder::addRow(std::uint32_t key, const std::vector<std::string_view>& texts,
                               const std::vector<FilePlace>& places) {
    if (rows_ > 0 && key <= lastKey_)
        throw DatabaseError("rows must be indexed in ascending key order");
    if (!places.empty() && places.size() != texts.size())
        throw DatabaseError("a row's places must be one for each of its texts");
    putFixed<std::uint32_t>(places_, key);
    for (std::size_t c = 0; c < texts.size(); ++c) {
        putFixed<std::uint64_t>(places_, places.empty() ? 0 : places[c].offset);
        putFixed<std::uint32_t>(places_, places.empty() ? kNotInPlace : places[c].size);
    }
    lastKey_ = key;
    ++rows_;
    rowLists_.clear();
    std::vector<char32_t> chars;
    for (std::string_view text : texts) {
        // Pairs never span two columns: LIKE matches each column on its own.
        codePoints(text, chars);
        for (std::size_t i = 0; i < chars.size(); ++i) {
            rowLists_.push_back(listOf(single(chars[i])));
            if (i + 1 < chars.size()) {
                rowLists_.push_back(listOf(pair(chars[i], chars[i + 1])));
                phrases_.addPair(rowLists_.back());
            }
        }
        phrases_.endText();
    }
    phrases_.endRow(key);
    std::sort(rowLists_.begin(), rowLists_.end());
    rowLists_.erase(std::unique(rowLists_.begin(), rowLists_.end()), rowLists_.end());
    for (std::uint32_t list : rowLists_) lists_[list].push_back(key);
}

std::string NgramIndexBuilder::serialize(const IndexedTable& table, std::uint64_t fingerprint,
                                         std::uint64_t databaseSize) {
    if (places_.size() != std::size_t{rows_} * (4 + kPlaceSize * table.columns.size()))
        throw DatabaseError("every row must have one text for each indexed column");
    std::vector<std::uint32_t> order(grams_.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return grams_[a] < grams_[b]; });

    std::string names;
    for (const std::string* name : {&table.table, &table.key}) names += *name + '\0';
    for (const std::string& column : table.columns) names += column + '\0';

    std::string directory, blocks, lists;
    std::uint64_t previous = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::uint64_t gram = grams_[order[i]];
        if (i % kGramsPerBlock == 0) {
            putFixed<std::uint64_t>(directory, gram);
            putFixed<std::uint64_t>(directory, lists.size());
            putFixed<std::uint32_t>(directory, static_cast<std::uint32_t>(blocks.size()));
            putFixed<std::uint32_t>(directory, static_cast<std::uint32_t>(std::min<std::size_t>(
                                                   kGramsPerBlock, order.size() - i)));
            previous = gram;
        }
        const std::string list = encodeList(lists_[order[i]]);
        putVarint(blocks, gram - previous);
        putVarint(blocks, list.size());
        previous = gram;
        lists += list;
    }

    const std::string phrases = phrases_.serialize([&](std::uint32_t list) {
        const std::uint64_t gram = grams_[list];
        return std::array<char32_t, 2>{static_cast<char32_t>((gram >> 21) & 0x1FFFFF),
                                       static_cast<char32_t>(gram & 0x1FFFFF)};
    });

    std::string out;
    out.append(kMagic, sizeof kMagic);
    putFixed<std::uint64_t>(out, fingerprint);
    putFixed<std::uint64_t>(out, databaseSize);
    putFixed<std::uint32_t>(out, rows_);
    putFixed<std::uint32_t>(out, static_cast<std::uint32_t>(table.columns.size()));
    putFixed<std::uint32_t>(out, static_cast<std::uint32_t>(names.size()));
    putFixed<std::uint32_t>(out,
                            static_cast<std::uint32_t>(order.size() / kGramsPerBlock +
                                                       (order.size() % kGramsPerBlock ? 1 : 0)));
    putFixed<std::uint64_t>(out, directory.size());
    putFixed<std::uint64_t>(out, blocks.size());
    putFixed<std::uint64_t>(out, lists.size());
    putFixed<std::uint64_t>(out, places_.size());
    putFixed<std::uint64_t>(out, phrases.size());
    out.resize(kHeaderSize, '\0');
    return out + names + directory + blocks + lists + places_ + phrases;
}

NgramIndex::NgramIndex(std::span<const std::byte> bytes) : bytes_(bytes) {
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        throw DatabaseError("the search index is not one of ours");
    fingerprint_ = getFixed<std::uint64_t>(bytes, 8);
    databaseSize_ = getFixed<std::uint64_t>(bytes, 16);
    rowCount_ = getFixed<std::uint32_t>(bytes, 24);
    const auto columns = getFixed<std::uint32_t>(bytes, 28);
    const auto namesSize = getFixed<std::uint32_t>(bytes, 32);
    blockCount_ = getFixed<std::uint32_t>(bytes, 36);
    const auto directorySize = getFixed<std::uint64_t>(bytes, 40);
    const auto blocksSize = getFixed<std::uint64_t>(bytes, 48);
    const auto listsSize = getFixed<std::uint64_t>(bytes, 56);
    const auto placesSize = getFixed<std::uint64_t>(bytes, 64);
    const auto phrasesSize = getFixed<std::uint64_t>(bytes, 72);
    placeEntrySize_ = 4 + kPlaceSize * columns;
    if (directorySize != std::uint64_t{blockCount_} * kDirectoryEntrySize ||
        placesSize != std::uint64_t{rowCount_} * placeEntrySize_ ||
        kHeaderSize + namesSize + directorySize + blocksSize + listsSize + placesSize +
                phrasesSize !=
            bytes.size())
        throw DatabaseError("the search index is damaged");

    std::size_t at = kHeaderSize;
    std::vector<std::string> names;
    while (at < kHeaderSize + namesSize) {
        const auto* start = reinterpret_cast<const char*>(bytes.data() + at);
        const auto* stop =
            static_cast<const char*>(std::memchr(start, '\0', kHeaderSize + namesSize - at));
        if (stop == nullptr) throw DatabaseError("the search index is damaged");
        names.emplace_back(start, stop);
        at += names.back().size() + 1;
    }
    if (names.size() != columns + 2) throw DatabaseError("the search index is damaged");
    table_ = {names[0], names[1], {names.begin() + 2, names.end()}};
    directory_ = bytes.subspan(at, directorySize);
    blocks_ = bytes.subspan(at + directorySize, blocksSize);
    lists_ = bytes.subspan(at + directorySize + blocksSize, listsSize);
    places_ = bytes.subspan(at + directorySize + blocksSize + listsSize, placesSize);
    phrases_ =
        NgramPhrases(bytes.subspan(at + directorySize + blocksSize + listsSize + placesSize));
}

bool NgramIndex::keepHolding(std::vector<std::uint32_t>& keys, std::string_view keyword) const {
    const std::string folded = foldAsciiCase(keyword);
    // Where each character starts, and where the last ends.
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < folded.size(); ++at)
        if ((static_cast<unsigned char>(folded[at]) & 0xC0) != 0x80) starts.push_back(at);
    const std::size_t characters = starts.size();
    starts.push_back(folded.size());
    // The keyword itself, else the phrases inside it, longer ones first: they leave fewest.
    for (std::size_t length = std::min(characters, kLongestPhrase); length >= 3; --length)
        for (std::size_t from = 0; from + length <= characters && !keys.empty(); ++from) {
            const std::string_view phrase =
                std::string_view(folded).substr(starts[from], starts[from + length] - starts[from]);
            if (phrases_.keepHolding(keys, phrase) && length == characters) return true;
        }
    return keys.empty();
}

bool NgramIndex::textPlaces(std::uint32_t key, std::size_t& hint,
                            std::span<FilePlace> places) const {
    const auto keyAt = [&](std::size_t entry) {
        return getFixed<std::uint32_t>(places_, entry * placeEntrySize_);
    };
    // Keys without gaps stand at their own place, as most tables' keys do: found at once.
    if (rowCount_ > 0 && key >= keyAt(0) && key - keyAt(0) < rowCount_ &&
        keyAt(key - keyAt(0)) == key)
        hint = key - keyAt(0);
    // Galloping from the hint, then halving: ascending keys mostly step a little way on.
    std::size_t low = std::min<std::size_t>(hint, rowCount_), step = 1, high = low;
    while (high < rowCount_ && keyAt(high) < key) {
        low = high + 1;
        high = std::min<std::size_t>(high + step, rowCount_);
        step *= 2;
    }
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (keyAt(mid) < key)
            low = mid + 1;
        else
            high = mid;
    }
    hint = low;
    if (low == rowCount_ || keyAt(low) != key || places.size() != table_.columns.size())
        return false;
    for (std::size_t c = 0; c < places.size(); ++c) {
        const std::size_t at = low * placeEntrySize_ + 4 + c * kPlaceSize;
        places[c] = {getFixed<std::uint64_t>(places_, at),
                     getFixed<std::uint32_t>(places_, at + 8)};
        if (places[c].size == kNotInPlace) return false;
    }
    return true;
}

bool NgramIndex::builtFrom(std::span<const std::byte> databaseFile) const {
    return databaseFile.size() == databaseSize_ &&
           databaseFingerprint(databaseFile) == fingerprint_;
}

bool NgramIndex::answersExactly(std::string_view keyword) {
    std::vector<char32_t> chars;
    codePoints(keyword, chars);
    return chars.size() <= 2;
}

NgramIndex::List NgramIndex::find(std::uint64_t gram) const {
    // The last block whose first gram is not above the one sought.
    std::uint32_t low = 0, high = blockCount_;
    while (low < high) {
        const std::uint32_t mid = (low + high) / 2;
        if (getFixed<std::uint64_t>(directory_, std::size_t{mid} * kDirectoryEntrySize) <= gram)
            low = mid + 1;
        else
            high = mid;
    }
    if (low == 0) return {};
    const std::size_t entry = std::size_t{low - 1} * kDirectoryEntrySize;
    std::uint64_t current = getFixed<std::uint64_t>(directory_, entry);
    std::uint64_t listAt = getFixed<std::uint64_t>(directory_, entry + 8);
    const auto blockAt = getFixed<std::uint32_t>(directory_, entry + 16);
    const auto grams = getFixed<std::uint32_t>(directory_, entry + 20);
    if (blockAt > blocks_.size()) throw DatabaseError("the search index is damaged");
    const std::byte* p = blocks_.data() + blockAt;
    const std::byte* end = blocks_.data() + blocks_.size();
    for (std::uint32_t i = 0; i < grams; ++i) {
        current += getVarint(p, end);
        const std::uint64_t size = getVarint(p, end);
        if (current == gram) {
            if (listAt + size > lists_.size()) throw DatabaseError("the search index is damaged");
            List list{lists_.data() + listAt, lists_.data() + listAt + size, 0};
            list.count = static_cast<std::uint32_t>(getVarint(list.begin, list.end));
            return list;
        }
        if (current > gram) break;
        listAt += size;
    }
    return {};
}

std::vector<std::uint32_t> NgramIndex::decode(const List& list) {
    std::vector<std::uint32_t> keys;
    if (list.count == 0) return keys;
    keys.reserve(list.count);
    const std::byte* p = list.begin;
    const auto kind = static_cast<std::uint8_t>(*p++);
    if (kind == kBitmap) {
        const auto base = static_cast<std::uint32_t>(getVarint(p, list.end));
        // Eight bytes of the bitmap at a time: most of a sparse one's bytes are empty.
        for (std::uint32_t byte = 0; p < list.end; byte += 8) {
            const std::uint64_t bits = bitmapWord(p, list.end);
            p += std::min<std::ptrdiff_t>(8, list.end - p);
            for (std::uint64_t rest = bits; rest != 0; rest &= rest - 1)
                keys.push_back(base + byte * 8 + static_cast<std::uint32_t>(__builtin_ctzll(rest)));
        }
    } else {
        std::uint32_t key = 0;
        while (p < list.end) keys.push_back(key += nextGap(p, list.end));
    }
    if (keys.size() != list.count) throw DatabaseError("the search index is damaged");
    return keys;
}

void NgramIndex::keepCommon(std::vector<std::uint32_t>& keys, const List& list) {
    // Kept in place: a key moves only towards the front.
    std::size_t kept = 0;
    eachCommon(keys, list.begin, list.end, [&](std::size_t i) { keys[kept++] = keys[i]; });
    keys.resize(kept);
}

std::vector<NgramIndex::List> NgramIndex::listsOf(std::string_view keyword) const {
    std::vector<char32_t> chars;
    codePoints(keyword, chars);
    std::vector<std::uint64_t> grams;
    if (chars.size() == 1) grams.push_back(single(chars[0]));
    for (std::size_t i = 0; i + 1 < chars.size(); ++i)
        grams.push_back(pair(chars[i], chars[i + 1]));
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());

    std::vector<List> lists;
    for (std::uint64_t gram : grams) {
        lists.push_back(find(gram));
        if (lists.back().count == 0) return {};
    }
    // The shortest list first; the others only remove rows from it.
    std::sort(lists.begin(), lists.end(),
              [](const List& a, const List& b) { return a.count < b.count; });
    return lists;
}

std::vector<std::uint32_t> NgramIndex::candidates(std::string_view keyword) const {
    const std::vector<List> lists = listsOf(keyword);
    if (lists.empty()) return {};
    // Dense lists meet word by word, and only the keys they share are decoded.
    if (const std::optional<AlignedBitmaps> bitmaps =
            lists.size() > 1 ? alignedBitmaps(lists) : std::nullopt)
        return commonKeys(*bitmaps, lists.front().count);
    std::vector<std::uint32_t> keys = decode(lists.front());
    for (std::size_t i = 1; i < lists.size() && !keys.empty(); ++i) keepCommon(keys, lists[i]);
    return keys;
}

void NgramIndex::keepCandidates(std::vector<std::uint32_t>& keys, std::string_view keyword) const {
    const std::vector<List> lists = listsOf(keyword);
    if (lists.empty()) keys.clear();
    for (std::size_t i = 0; i < lists.size() && !keys.empty(); ++i) keepCommon(keys, lists[i]);
}

std::uint32_t NgramIndex::countOutside(const std::vector<std::uint32_t>& keys,
                                       std::span<const std::string_view> keywords) const {
    std::vector<List> lists;
    for (std::string_view keyword : keywords) {
        // A keyword answered exactly has one gram, and so one list.
        std::vector<List> own = listsOf(keyword);
        if (own.empty()) return 0;
        if (own.size() > 1) throw DatabaseError("a count outside needs keywords of one gram");
        lists.push_back(own.front());
    }
    std::sort(lists.begin(), lists.end(),
              [](const List& a, const List& b) { return a.count < b.count; });
    // The keys that every list but the last holds, then those of them that it holds too.
    std::vector<std::uint32_t> inside;
    if (lists.size() > 1) {
        inside = keys;
        for (std::size_t i = 0; i + 1 < lists.size() && !inside.empty(); ++i)
            keepCommon(inside, lists[i]);
    }
    std::uint32_t held = 0;
    eachCommon(lists.size() > 1 ? inside : keys, lists.back().begin, lists.back().end,
               [&](std::size_t) { ++held; });
    return countCommon(lists) - held;
}

std::vector<std::uint32_t> NgramIndex::commonKeys(const AlignedBitmaps& bitmaps,
                                                  std::uint32_t most) {
    std::vector<std::uint32_t> keys;
    keys.reserve(most);
    for (std::size_t at = 0; at < bitmaps.bytes; at += 8) {
        std::uint64_t word = ~std::uint64_t{0};
        for (const std::byte* bits : bitmaps.starts)
            word &= bitmapWord(bits + at, bits + bitmaps.bytes);
        for (; word != 0; word &= word - 1)
            keys.push_back(bitmaps.from + static_cast<std::uint32_t>(at * 8) +
                           static_cast<std::uint32_t>(std::countr_zero(word)));
    }
    return keys;
}

std::uint32_t NgramIndex::countAnyOutside(const std::vector<std::uint32_t>& keys,
                                          std::span<const std::string_view> keywords) const {
    if (keywords.size() == 1) return countOutside(keys, keywords);
    if (rowCount_ == 0) return 0;
    // One bit a key up to the last row's: each keyword's rows set, then the keys' cleared.
    const std::uint32_t last =
        getFixed<std::uint32_t>(places_, (std::size_t{rowCount_} - 1) * placeEntrySize_);
    std::vector<std::uint64_t> bits(std::size_t{last} / 64 + 1, 0);
    for (std::string_view keyword : keywords) {
        const std::vector<List> own = listsOf(keyword);
        if (own.size() > 1) throw DatabaseError("a count outside needs keywords of one gram");
        if (own.empty()) continue;
        for (std::uint32_t key : decode(own.front())) {
            if (key > last) throw DatabaseError("the search index is damaged");
            bits[key / 64] |= std::uint64_t{1} << (key % 64);
        }
    }
    for (std::uint32_t key : keys)
        if (key <= last) bits[key / 64] &= ~(std::uint64_t{1} << (key % 64));
    const std::byte* all[] = {reinterpret_cast<const std::byte*>(bits.data())};
    return commonBits(all, bits.size() * sizeof bits[0]);
}

std::uint32_t NgramIndex::countCommon(const std::vector<List>& lists) {
    if (lists.size() == 1) return lists.front().count;
    const std::optional<AlignedBitmaps> bitmaps = alignedBitmaps(lists);
    if (!bitmaps) {
        std::vector<std::uint32_t> keys = decode(lists.front());
        for (std::size_t i = 1; i < lists.size() && !keys.empty(); ++i) keepCommon(keys, lists[i]);
        return static_cast<std::uint32_t>(keys.size());
    }
    return commonBits(bitmaps->starts, bitmaps->bytes);
}

std::optional<NgramIndex::AlignedBitmaps> NgramIndex::alignedBitmaps(
    const std::vector<List>& lists) {
    if (!std::all_of(lists.begin(), lists.end(), [](const List& list) {
            return static_cast<std::uint8_t>(*list.begin) == kBitmap;
        }))
        return std::nullopt;
    // Each bitmap from the first key they can all hold, as far as the shortest reaches.
    std::vector<std::span<const std::byte>> bits;
    AlignedBitmaps aligned;
    std::vector<std::uint32_t> bases;
    for (const List& list : lists) {
        const std::byte* p = list.begin + 1;
        bases.push_back(static_cast<std::uint32_t>(getVarint(p, list.end)));
        bits.emplace_back(p, list.end);
        aligned.from = std::max(aligned.from, bases.back());
    }
    aligned.bytes = ~std::size_t{0};
    for (std::size_t i = 0; i < bits.size(); ++i) {
        const std::size_t skipped = (aligned.from - bases[i]) / 8;
        bits[i] = skipped < bits[i].size() ? bits[i].subspan(skipped) : bits[i].last(0);
        aligned.bytes = std::min(aligned.bytes, bits[i].size());
    }
    for (const auto& b : bits) aligned.starts.push_back(b.data());
    return aligned;
}

}  // namespace db
