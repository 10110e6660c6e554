#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mandoku_text.h"

namespace remedies {

// A line of ingredients, and whether it fills its column (so that its last item may go on).
struct ItemLine {
    std::string text;
    bool fillsItsColumn = false;
};

struct Ingredient {
    std::string name;
    std::string note;
};

// A formula as the book gives it, in the simplified characters of its lines.
struct Formula {
    std::string name;
    std::vector<std::string> nameNotes;  // the notes on the name line
    std::string indication;              // what it treats, without the word 治/療/主
    std::vector<Ingredient> ingredients;
    std::vector<std::string> modifications;  // 一方…, 加…: what the book adds or changes
    std::string usage;                       // the paragraph that begins with 右 or 上
    bool proseUsage = false;                 // told as prose that names its drugs as it goes
    bool usageNotGiven = false;              // the book tells none after the items
    std::string commentary;                  // the book's own commentary on the formula
    std::vector<std::string> verse;          // the formula told as a verse, line by line
    std::string section;                     // the headings above it, outermost first
    std::string juan;
    int firstLine = 0;
    int lastLine = 0;
};

// The reasons the recall report counts apart from the names left out.
inline constexpr const char* kCrossReference = "cross-reference (方见…), no formula of its own";
inline constexpr const char* kUnnamed = "unnamed formula (又方)";
inline constexpr const char* kNotAName = "first line does not name a formula";
inline constexpr const char* kNamedByIndication = "named only by what it treats (治…)";

struct Rejection {
    std::string reason;
    std::string text;
    int line = 0;
};

// How a book lays out its formulas.
enum class Layout {
    // The Siku editions of 普济方, 济生方, 本事方: the name line at the margin (name, notes,
    // 治…), continued one step in or at the margin; ingredients two steps in; usage one step in,
    // from 右 or 上; headings (门, topics) two or more steps in between formulas.
    Siku,
    // 和剂局方: blank lines part paragraphs; a paragraph two steps in is a name with its 治…,
    // a line of ingredients, or usage (from 右, with 已上 for the steps between groups).
    Paragraphs,
    // 伤寒论 and 金匮要略: a clause ending in …汤主之, then the name line 某某汤方, the
    // ingredients one or more steps further in, and usage from 右 (or 已上N味).
    Clauses,
};

struct Indents {
    int name = 0;
    int ingredients = 2;
    int usage = 1;
    int clause = 0;
    int commentary = -1;            // the commentator's lines, where the book has them
    bool indicationsAbove = false;  // what a formula treats may stand above its name (本事方)
    bool commentaryAfterUsage =
        false;  // a paragraph after the usage tells the book's cases (本事方)
};

class FormulaParser {
  public:
    // Learns the ingredient names that stand whole inside a line, to decide later whether a name
    // cut at the end of a line goes on in the next.
    void learn(const Juan& juan);
    void parse(const Juan& juan, Layout layout, const Indents& indents,
               std::vector<Formula>& formulas, std::vector<Rejection>& rejected) const;

  private:
    void parseSiku(const Juan& juan, const Indents& indents, std::vector<Formula>& formulas,
                   std::vector<Rejection>& rejected) const;
    void parseParagraphs(const Juan& juan, std::vector<Formula>& formulas,
                         std::vector<Rejection>& rejected) const;
    void parseClauses(const Juan& juan, const Indents& indents, std::vector<Formula>& formulas,
                      std::vector<Rejection>& rejected) const;
    // The items of consecutive ingredient lines. Only a line that fills its column can cut a name
    // or a note at its end: the next line then goes on with it, unless the two names stand on
    // their own in the books. A long note that opens a paragraph is the book's commentary.
    std::vector<Ingredient> ingredients(const std::vector<ItemLine>& lines,
                                        std::string& commentary) const;
    std::vector<Ingredient> splitRunTogether(std::vector<Ingredient> items) const;
    bool splitAtAStepWrittenLarge(const Ingredient& item, std::vector<Ingredient>& out) const;
    std::vector<std::string> knownNamesIn(const std::string& run) const;
    bool namesAFormulaElsewhere(const std::string& name) const;
    // A name advised inside running text as this one (…宜吃此通神散吃后…), one the name lines give
    // elsewhere;
    // where the advice begins in the text and where the name ends. No name where there is none.
    struct AdvisedName {
        std::string name;
        std::size_t at = 0, end = 0;
    };
    AdvisedName advisedNameIn(const std::string& text) const;
    // The drugs a formula told as prose takes (用真蒲黄研…服二钱, 右用天南星二两为末…入朱砂一钱),
    // in the order it names them, each with the amount written right after it; nothing where the
    // prose does not open with a drug.
    std::vector<Ingredient> drugsOfProse(const std::string& usage) const;
    // The longest known name of two to six characters at text[from] before text[end].
    std::string knownNameAt(const std::vector<std::string>& text, std::size_t from,
                            std::size_t end) const;
    // The drugs a prose formula names and then counts (以荷叶心藁本甘松三味煎汤…).
    std::vector<Ingredient> countedDrugsOfProse(const std::string& usage) const;
    // The last one or two characters of `first` and `second` make a known name.
    bool endRunsInto(const std::string& first, const std::string& second) const;
    int timesSeen(const std::string& name) const;
    bool known(const std::string& name) const;

    std::map<std::string, int> vocabulary_;
    std::set<std::string> formulaNames_;  // the names the books' name lines give
};

// The formula only sends the reader to where it is given (方见…).
bool refersElsewhere(const Formula& formula);

// Accepts the formula or rejects it with the reason; says which.
bool accept(Formula formula, const SourceLine& at, std::vector<Formula>& formulas,
            std::vector<Rejection>& rejected);

}  // namespace remedies
