#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ngram_phrases.h"

namespace db {

// A character n-gram index of a table's texts: for every character and every pair of adjacent
// characters of a column, the keys of the rows that hold it. A keyword of one or two characters is
// answered by one list; a longer one by the rows holding all its pairs, which the caller verifies
// unless the phrases stored inside it answer it (ngram_phrases.h).
// Characters are compared as the engine's LIKE compares them: ASCII letters without regard to
// case, everything else as it is.
//
// The serialized form is read in place (from the executable's resources): a header, the names of
// what it indexes, a directory of gram blocks, the blocks, the rows' lists, and where each row's
// texts lie in the database file, so that a candidate is verified without asking the engine, and
// the phrases.

// Ties an index to the bytes of the database file it was built from.
std::uint64_t databaseFingerprint(std::span<const std::byte> file);

// True for UTF-8 that LIKE reads character by character as written: no overlong forms, no
// surrogates (LIKE would read those as U+FFFD).
bool isValidUtf8(std::string_view text);

// ASCII letters lowered, as LIKE compares them; every other byte kept.
std::string foldAsciiCase(std::string_view text);
void lowerAsciiLetters(std::string& text);

// The table whose texts are indexed, its integer key and its text columns.
struct IndexedTable {
    std::string table;
    std::string key;
    std::vector<std::string> columns;
};

// Where one of a row's texts lies in the database file, up to its first NUL as LIKE reads it.
struct FilePlace {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

class NgramIndexBuilder {
  public:
    // Rows must come in ascending key order; texts are valid UTF-8 (a null text is empty).
    // `places` holds where each text lies in the file, or nothing when one of them does not lie
    // there whole.
    void addRow(std::uint32_t key, const std::vector<std::string_view>& texts,
                const std::vector<FilePlace>& places);
    // Once, after the last row: finding the phrases uses up what they were found from.
    std::string serialize(const IndexedTable& table, std::uint64_t fingerprint,
                          std::uint64_t databaseSize);

  private:
    std::vector<std::vector<std::uint32_t>> lists_;
    std::vector<std::uint64_t> grams_;     // gram of each list
    std::vector<std::uint32_t> rowLists_;  // the lists of one row's grams
    NgramPhraseFinder phrases_;
    std::string places_;
    // Open addressing from gram to list: the builder's hot path at hundreds of thousands of rows.
    std::vector<std::uint64_t> slotGrams_;
    std::vector<std::uint32_t> slotLists_;
    std::uint32_t rows_ = 0;
    std::uint32_t lastKey_ = 0;

    std::uint32_t listOf(std::uint64_t gram);
    void grow();
};

class NgramIndex {
  public:
    // Reads the header and checks that the parts lie inside `bytes`; throws DatabaseError when
    // they do not. The bytes must outlive the index.
    explicit NgramIndex(std::span<const std::byte> bytes);

    // True when the index was built from exactly this database file.
    bool builtFrom(std::span<const std::byte> databaseFile) const;
    const IndexedTable& table() const { return table_; }
    std::uint32_t rowCount() const { return rowCount_; }
    std::uint64_t databaseSize() const { return databaseSize_; }

    // Where the texts of row `key` lie in the database file, one place per indexed column; false
    // when they do not all lie there whole, and the engine must read them. `hint` is kept between
    // calls for ascending keys, which makes a walk along the rows cheap; start it at 0.
    bool textPlaces(std::uint32_t key, std::size_t& hint, std::span<FilePlace> places) const;

    // True when the rows of `candidates` for this keyword are exactly the rows that hold it.
    static bool answersExactly(std::string_view keyword);
    // Ascending keys of the rows holding every gram of `keyword` (valid UTF-8, not empty).
    std::vector<std::uint32_t> candidates(std::string_view keyword) const;
    // The same, of the ascending `keys` only: cheaper than a new list when they are few.
    void keepCandidates(std::vector<std::uint32_t>& keys, std::string_view keyword) const;
    // Removes from the keyword's ascending candidates `keys` (or some of them) the rows that do
    // not hold the index's phrases inside it. True when the rest hold the keyword itself; false
    // when they must be verified, and then they are fewer than fewestStoredCandidates for a
    // keyword of up to kLongestPhrase characters.
    bool keepHolding(std::vector<std::uint32_t>& keys, std::string_view keyword) const;
    // How many rows hold all of `keywords` (each one the index answers exactly) beside the
    // ascending `keys`.
    std::uint32_t countOutside(const std::vector<std::uint32_t>& keys,
                               std::span<const std::string_view> keywords) const;
    // How many rows hold any of `keywords` (each one the index answers exactly) beside the
    // ascending `keys`.
    std::uint32_t countAnyOutside(const std::vector<std::uint32_t>& keys,
                                  std::span<const std::string_view> keywords) const;

  private:
    struct List {
        const std::byte* begin = nullptr;
        const std::byte* end = nullptr;
        std::uint32_t count = 0;
    };
    List find(std::uint64_t gram) const;
    // The lists of the keyword's grams, the shortest first; none when a gram has no rows.
    std::vector<List> listsOf(std::string_view keyword) const;
    static std::vector<std::uint32_t> decode(const List& list);
    static void keepCommon(std::vector<std::uint32_t>& keys, const List& list);
    // How many rows all the lists hold.
    static std::uint32_t countCommon(const std::vector<List>& lists);
    // Bitmaps lined up from the first key they can all hold, as far as the shortest reaches.
    struct AlignedBitmaps {
        std::vector<const std::byte*> starts;
        std::size_t bytes = 0;
        std::uint32_t from = 0;  // the key of every start's first bit
    };
    // None unless every list is a bitmap.
    static std::optional<AlignedBitmaps> alignedBitmaps(const std::vector<List>& lists);
    // The keys whose bits they all have set, ascending; at most `most` of them.
    static std::vector<std::uint32_t> commonKeys(const AlignedBitmaps& bitmaps, std::uint32_t most);

    std::span<const std::byte> bytes_;
    IndexedTable table_;
    std::uint64_t fingerprint_ = 0;
    std::uint64_t databaseSize_ = 0;
    std::uint32_t rowCount_ = 0;
    std::uint32_t blockCount_ = 0;
    std::span<const std::byte> directory_;
    std::span<const std::byte> blocks_;
    std::span<const std::byte> lists_;
    std::span<const std::byte> places_;
    std::size_t placeEntrySize_ = 0;
    NgramPhrases phrases_;
};

}  // namespace db
