#pragma once

#include <map>
#include <string>
#include <vector>

#include "mandoku_text.h"

namespace remedies {

struct Ingredient {
    std::string name;
    std::string note;
};

// A formula as the book gives it, still in the book's characters.
struct Formula {
    std::string name;
    std::vector<std::string> nameNotes;  // the double-line notes on the name line
    std::string indication;              // what follows 治/療/主, without that word
    std::vector<Ingredient> ingredients;
    std::string usage;                   // the paragraph that begins with 右 or 上
    std::string section;                 // the headings above it, outermost first
    std::string juan;
    int firstLine = 0;
    int lastLine = 0;
};

struct Rejection {
    std::string reason;
    std::string text;
    int line = 0;
};

// Segments the books laid out as the Siku editions lay out a formula: its name line at the left
// margin (the name, its notes, then 治…), continued one step in; the ingredients two steps in;
// the usage paragraph one step in, beginning with 右 or 上; headings (門) two or more steps in
// outside a formula. Anything that does not fit this shape is rejected with a reason.
class FormulaParser {
public:
    // Learns the ingredient names that stand whole inside a line, to decide later whether a name
    // cut at the end of a line goes on in the next.
    void learn(const Juan& juan);
    void parse(const Juan& juan, std::vector<Formula>& formulas, std::vector<Rejection>& rejected) const;

private:
    std::vector<Ingredient> ingredients(const std::vector<const SourceLine*>& lines) const;
    bool known(const std::string& name) const;

    std::map<std::string, int> vocabulary_;
};

}  // namespace remedies
