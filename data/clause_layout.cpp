// 伤寒论's and 金匮要略's layout: each formula follows the clause that prescribes it.
#include <algorithm>
#include <map>

#include "formula_parser.h"
#include "line_shape.h"
#include "text_pieces.h"

namespace remedies {
namespace {

// Lines of commentary that may stand between a formula's ingredients and its usage.
constexpr int kLongestCommentary = 15;

// 辨太阳病脉证并治第六, ○痓湿暍病脉证治第二: a chapter on a line of its own.
bool isChapterHeading(const SourceLine& line) {
    if (line.indent < 2 || line.text.find("\u3000") != std::string::npos) return false;
    std::string text = line.text;
    if (text.starts_with("○")) text.erase(0, std::string_view("○").size());
    const std::size_t at = text.rfind("第");
    if (at == std::string::npos || at == 0 || length(text) > 30) return false;
    const std::vector<std::string> number = characters(text.substr(at + std::string_view("第").size()));
    return !number.empty() && std::all_of(number.begin(), number.end(), [](const std::string& c) {
        return std::string_view("一二三四五六七八九十").find(c) != std::string_view::npos;
    });
}

// How far above its name line a formula's clause may stand.
constexpr std::size_t kClauseReach = 40;

// What the clause that prescribes the formula says it treats: the clause up to "…某汤主之"
// (or 宜/与某汤), found in the lines above the name line. A clause starts a line; its lines run
// full but for the last.
template <typename IsFull>
std::string indicationBefore(const std::vector<SourceLine>& lines, std::size_t nameLine, const Indents& indents,
                             const std::string& name, IsFull isFull) {
    const std::size_t first = nameLine > kClauseReach ? nameLine - kClauseReach : 0;
    std::string text;
    std::vector<std::size_t> starts;  // where each line begins in `text`
    for (std::size_t l = first; l < nameLine; ++l) {
        starts.push_back(text.size());
        text += withoutSpaces(lines[l].text);
    }
    const std::string& called = name;
    for (const std::string& tail : {called + "主之", "宜" + called, "与" + called, "作" + called, "属" + called}) {
        const std::size_t at = text.rfind(tail);
        if (at == std::string::npos) continue;
        std::size_t line = std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1;
        while (line > 0 && lines[first + line - 1].indent == indents.clause && isFull(lines[first + line - 1])) --line;
        return proseOf(text.substr(starts[line], at - starts[line]));
    }
    return {};
}

}  // namespace

void FormulaParser::parseClauses(const Juan& juan, const Indents& indents, std::vector<Formula>& formulas,
                                 std::vector<Rejection>& rejected) const {
    const std::vector<SourceLine>& lines = juan.lines;
    const LineShape shape(lines);
    auto isFull = [&](const SourceLine& line) { return shape.isFull(line); };
    std::string chapter;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const SourceLine& line = lines[i];
        if (isChapterHeading(line)) {
            chapter = line.text.starts_with("○") ? line.text.substr(std::string_view("○").size()) : line.text;
            continue;
        }
        // Ingredient lines stand further in; the first may stand a step short of them.
        auto isIngredientLine = [&](const SourceLine& l, bool first) {
            return l.indent >= indents.ingredients ||
                   (first && l.indent == indents.ingredients - 1 && l.text.find('(') != std::string::npos);
        };
        const bool nameLine = line.indent == indents.name && std::string_view(line.text).ends_with("方") &&
                              line.text.find('(') == std::string::npos && i + 1 < lines.size() &&
                              isIngredientLine(lines[i + 1], true);
        if (!nameLine) continue;

        Formula formula;
        formula.juan = juan.label;
        formula.section = chapter;
        formula.firstLine = line.number;
        formula.name = formulaNameOf(line.text);

        formula.indication = indicationBefore(lines, i, indents, formula.name, isFull);

        std::vector<std::string> ingredientLines;
        std::size_t at = i + 1;
        while (at < lines.size() && isIngredientLine(lines[at], at == i + 1)) ingredientLines.push_back(lines[at++].text);
        // The commentator's note on the formula, at its own indent or back at the margin, up to
        // the usage.
        std::string commentary;
        const std::size_t afterIngredients = at;
        for (int taken = 0; indents.commentary >= 0 && at < lines.size() && taken < kLongestCommentary &&
                            (lines[at].indent == indents.commentary || lines[at].indent == indents.usage) &&
                            !startsWithAny(lines[at].text, {"右", "上"}) && !std::string_view(lines[at].text).ends_with("方");
             ++taken)
            commentary += lines[at++].text;
        if (at >= lines.size() || !startsWithAny(lines[at].text, {"右", "上"})) {
            commentary.clear();
            at = afterIngredients;
        }
        std::string usage;
        if (at < lines.size() && lines[at].indent == indents.usage && startsWithAny(lines[at].text, {"右", "上"})) {
            // Usage goes on while its lines run full, or, set apart by its own indent, while it lasts.
            const bool ownIndent = indents.usage != indents.clause;
            do {
                usage += lines[at].text;
                ++at;
            } while (at < lines.size() && lines[at].indent == indents.usage &&
                     (ownIndent || isFull(lines[at - 1])) && !startsWithAny(lines[at].text, {"右"}));
        }
        formula.lastLine = lines[at - 1].number;
        formula.ingredients = ingredients(ingredientLines, formula.commentary);
        formula.usage = proseOf(usage);
        formula.commentary += proseOf(commentary);
        accept(std::move(formula), line, formulas, rejected);
        i = at - 1;
    }
}

}  // namespace remedies
