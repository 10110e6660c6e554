#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace remedies {

// The reviewed tables the character pipeline reads (TSV files, one row per character).
struct CharacterTables {
    std::string gaiji;     // &KR codes and composed-glyph notations: code, character (empty: none)
    std::string variants;  // forms that t2s leaves and a modern text writes otherwise: from, to
    std::string modernForms;  // outside-GBK results: from, modern form (empty: keep the book's own)
    std::string allowed;      // the few characters without a GBK spelling that stay: char

    // The four tables under their own names in one folder.
    static CharacterTables inFolder(const std::string& folder);
};

// The same tables' texts, for a program that carries them inside itself.
struct CharacterTableTexts {
    std::string gaiji, variants, modernForms, allowed;
};

// What the pipeline could not make plain, for the build's report.
struct PipelineTally {
    std::map<std::string, int>
        keptBookCharacters;                      // outside-GBK results replaced by the book's own
    std::map<std::string, int> unresolvedCodes;  // codes with no counterpart, written "□"
};

// The books' characters to plain modern simplified ones, in this order: the codes for characters
// Unicode lacks; NFC (compatibility ideographs to unified ones); OpenCC t2s; the variant table;
// and, for what GBK cannot spell, the reviewed modern form or else the book's own character.
// The same pipeline folds a user's keyword, so that both meet in one spelling.
class Simplifier {
  public:
    explicit Simplifier(const CharacterTables& tables);
    explicit Simplifier(const CharacterTableTexts& tables);
    ~Simplifier();
    Simplifier(const Simplifier&) = delete;
    Simplifier& operator=(const Simplifier&) = delete;

    std::string operator()(std::string_view text) const;

    // A character the window may show: in GBK, or on the reviewed list of exceptions.
    bool isPlain(std::string_view character) const;
    const PipelineTally& tally() const { return tally_; }

  private:
    struct Rows;
    explicit Simplifier(const Rows& rows);
    std::string replaceCodes(std::string_view text) const;
    std::string openccT2s(const std::string& text) const;
    std::string applyVariants(const std::string& text) const;
    std::string applyGbkRule(const std::string& converted, const std::string& original) const;
    bool inGbk(std::string_view character) const;

    struct OpenCC;
    std::unique_ptr<OpenCC> opencc_;
    std::map<std::string, std::string> gaiji_;
    // Words by their first character, longest first.
    std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> wordVariants_;
    std::unordered_map<std::string, std::string> charVariants_;
    std::unordered_map<std::string, std::string> modernForms_;
    std::map<std::string, std::string, std::less<>> allowed_;
    // Per code point: 0 not yet asked, 1 in GBK, 2 not (the pipeline asks for every character).
    mutable std::vector<std::uint8_t> gbkCache_ = std::vector<std::uint8_t>(0x110000, 0);
    mutable PipelineTally tally_;
};

// Unicode NFC of UTF-8 text.
std::string nfc(std::string_view text);

}  // namespace remedies
