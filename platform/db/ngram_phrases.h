#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// The phrases of three to kLongestPhrase characters whose verification would read too many texts,
// found when the index is built, each with the rows that hold it. A keyword's candidates are the
// rows holding all its pairs and every such phrase inside it; a keyword that is itself such a
// phrase is answered without reading a text, and any other one has fewer candidates than
// fewestStoredCandidates, whether its text occurs anywhere or not. Characters compare as in
// NgramIndex: ASCII letters lowered.
inline constexpr std::size_t kLongestPhrase = 16;
inline constexpr std::uint32_t kFewestPhraseRows = 32;

// A search may take 1/50 of the engine's LIKE scan, which reads every row's texts; verifying may
// use half of that, and reading a candidate's texts where they lie in a freshly mapped file costs
// about 1.5 times what the scan spends on a row (a page fault each; measured at 300,000 rows).
// So a keyword with rows / 150 candidates is answered from stored lists; a small table's texts
// are read regardless, up to kFewestPhraseRows of them.
inline constexpr std::uint32_t kRowsPerVerifiedText = 150;
constexpr std::uint32_t fewestStoredCandidates(std::size_t rows) {
    return std::max(static_cast<std::uint32_t>(rows / kRowsPerVerifiedText), kFewestPhraseRows);
}

class NgramPhraseFinder {
  public:
    // The texts of each row, pair by pair: the number the index gives each pair of adjacent
    // characters, in the order they stand, each text closed by endText, each row by endRow (keys
    // ascending).
    void addPair(std::uint32_t pair) {
        places_.push_back(pair);
        pairs_ = std::max(pairs_, pair + 1);
    }
    void endText() { places_.push_back(kNoPhrase); }
    void endRow(std::uint32_t key);

    // Finds the phrases and writes them for NgramPhrases. `characters` gives the two characters
    // of a pair's number. Uses up what was added.
    using PairCharacters = std::function<std::array<char32_t, 2>(std::uint32_t)>;
    std::string serialize(const PairCharacters& characters);

  private:
    static constexpr std::uint32_t kNoPhrase = ~std::uint32_t{0};
    std::vector<std::uint32_t> places_;  // a pair's number, later a phrase's, at each place
    std::vector<std::size_t> rowEnds_;
    std::vector<std::uint32_t> keys_;
    std::uint32_t pairs_ = 0;  // one more than the highest pair's number
};

// The phrases as NgramPhraseFinder wrote them, read in place.
class NgramPhrases {
  public:
    NgramPhrases() = default;
    // Throws DatabaseError when the bytes are not such phrases.
    explicit NgramPhrases(std::span<const std::byte> bytes);

    // When `keyword` (ASCII letters lowered) is one of the phrases: removes from the ascending
    // `keys`, rows holding all the keyword's pairs, those that do not hold it, and returns true.
    // False, and `keys` untouched, for any other keyword.
    bool keepHolding(std::vector<std::uint32_t>& keys, std::string_view keyword) const;

  private:
    std::string_view textAt(std::uint32_t phrase, const std::byte*& rest) const;

    std::uint32_t count_ = 0;
    std::span<const std::byte> offsets_;
    std::span<const std::byte> entries_;
};

}  // namespace db
