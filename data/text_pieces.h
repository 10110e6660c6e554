#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The small readings of a line of a formula book that every layout shares.
namespace remedies {

inline constexpr std::string_view kSpace = "\u3000";

bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes);
bool endsWithAny(std::string_view text, std::initializer_list<std::string_view> suffixes);
// Whether the character at `at` of `chars` is one of those in `set`.
bool isAnyOf(const std::vector<std::string>& chars, std::size_t at, std::string_view set);
// The characters of `chars` from `from` up to `to`, as text.
std::string textOf(const std::vector<std::string>& chars, std::size_t from,
                   std::size_t to = std::string::npos);
// Whether any of `words` stands anywhere in `text`.
bool holdsAnyOf(std::string_view text, std::span<const std::string_view> words);
bool holdsAnyOf(std::string_view text, std::initializer_list<std::string_view> words);
int length(std::string_view text);
std::string withoutSpaces(std::string_view text);
// Running text with its notes in full-width parentheses and its spaces removed.
std::string proseOf(std::string_view text);

// The words that end a formula's name in these books.
bool endsLikeAFormulaName(std::string_view name);
// 某某汤方 names 某某汤; a name that ends in 方 otherwise (神效方) is whole.
std::string formulaNameOf(const std::string& name);
// 治中汤 and its kin: the few real names that begin as an indication does.
bool isRealNameBeginningLikeAnIndication(std::string_view name);
// 集验方, 张氏方, 第二方: what the book heads a formula with when it gives no name of its own,
// the book or person it comes from or its place in a row.
bool labelsWithoutNaming(std::string_view name);
// Why `name` cannot be a formula's name, or nullptr when it can.
const char* namingProblem(const std::string& name);

// A name line: the name, its notes, and the rest (治…) with spaces and notes as they stand.
struct NameLine {
    std::string name;
    std::vector<std::string> notes;
    std::string rest;
};
NameLine splitNameLine(const std::string& text);
// A name line whose name runs straight into what it treats: 某某圆治… .
NameLine splitAtIndication(const std::string& text);
// What follows 治/疗/主 (the word itself left out).
std::string indicationOf(std::string text);

// Running text rather than a list of items: no spaces between items, and words of a usage.
bool readsAsProse(std::string_view text);

// Usage that begins by counting what it takes: 右N味, 上N味, 已上N味.
bool countedUsage(std::string_view text);

struct Formula;
// The name line and the lines of what it treats below it, read into the formula's name, its
// notes and its indication.
void readNameAndIndication(const std::vector<std::string>& lines, Formula& formula);

// An ingredient line read as items: each a name and its notes, with what stood around it.
struct Token {
    std::string name;
    std::string note;
    bool noteOnly = false;    // starts with a note: the rest of the last item's note
    bool spaceAfter = false;  // a full-width space follows it inside the line
};
std::vector<Token> tokensOf(const std::string& text);

}  // namespace remedies
