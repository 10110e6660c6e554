// The Siku editions' layout of 普濟方, 濟生方 and 本事方.
#include "formula_parser.h"
#include "text_pieces.h"

namespace remedies {
namespace {

// The 治… paragraph right above line `at`: its first line at the margin, the rest at the margin
// or one step in; the lines of a formula's usage (from 右) or ingredients end the search.
std::string indicationAbove(const std::vector<SourceLine>& lines, std::size_t at) {
    for (std::size_t first = at; first > 0 && at - first < 4;) {
        const SourceLine& line = lines[--first];
        if (line.indent > 1 || startsWithAny(line.text, {"右", "上"})) break;
        if (line.indent == 1 || !startsWithAny(line.text, {"治", "療"})) continue;
        std::string text;
        for (std::size_t l = first; l < at; ++l) text += lines[l].text;
        return indicationOf(proseOf(text));
    }
    return {};
}

}  // namespace

void FormulaParser::parseSiku(const Juan& juan, std::vector<Formula>& formulas,
                              std::vector<Rejection>& rejected) const {
    const std::vector<SourceLine>& lines = juan.lines;
    std::string outer, inner;
    std::size_t i = 0;
    while (i < lines.size()) {
        const SourceLine& line = lines[i];
        if (line.indent >= 2) {
            // A heading between formulas: a 門 two steps in, a topic further in that opens
            // commentary or a run of formulas. Other lines here are the rest of a rejected formula.
            const std::string heading = withoutSpaces(line.text.substr(0, line.text.find('(')));
            const bool opensSomething =
                i + 1 < lines.size() && (lines[i + 1].indent == 0 || lines[i + 1].indent >= 3);
            const bool isHeading = length(heading) >= 2 && length(heading) <= 12 &&
                                   line.text.find(kSpace) == std::string::npos &&
                                   (line.indent == 2 ? std::string_view(heading).ends_with("門") : opensSomething);
            if (isHeading) {
                (line.indent == 2 ? outer : inner) = heading;
                if (line.indent == 2) inner.clear();
            }
            ++i;
            continue;
        }
        if (line.indent == 1) {
            ++i;
            continue;
        }
        // An unindented line names a formula when ingredients follow its continuation.
        std::size_t next = i + 1;
        while (next < lines.size() && lines[next].indent == 1 && !startsWithAny(lines[next].text, {"右", "上"}))
            ++next;
        if (next >= lines.size() || lines[next].indent < 2 || lines[next].text == "方") {
            i = next;  // commentary
            continue;
        }
        Formula formula;
        formula.juan = juan.label;
        formula.section = inner.empty() ? outer : outer.empty() ? inner : outer + "·" + inner;
        formula.firstLine = line.number;
        NameLine nameLine = splitNameLine(line.text);
        const auto mentions = [&](const char* word) { return nameLine.name.find(word, 1) != std::string::npos; };
        if (length(nameLine.name) > 3 && (mentions("治") || mentions("療") || mentions("主"))) {
            // 某某湯治… with no space between: the name ends at its formula word.
            NameLine split = splitAtIndication(nameLine.name);
            if (!split.rest.empty()) {
                nameLine.rest = split.rest + nameLine.rest;
                nameLine.name = split.name;
            }
        }
        std::string indication = nameLine.rest;
        for (std::size_t c = i + 1; c < next; ++c) indication += lines[c].text;
        formula.name = formulaNameOf(nameLine.name);
        formula.nameNotes = nameLine.notes;
        formula.indication = indicationOf(proseOf(indication));
        // 本事方 puts what a formula treats in the paragraph above its name: 治… at the margin.
        if (formula.indication.empty()) formula.indication = indicationAbove(lines, i);

        std::vector<std::string> ingredientLines;
        std::size_t at = next;
        // Now and then the usage stands as far in as the ingredients.
        const auto usageAt = [&](std::size_t l) {
            return lines[l].indent == 1 ? startsWithAny(lines[l].text, {"右", "上"})
                                        : !ingredientLines.empty() && startsWithAny(lines[l].text, {"右爲", "右為", "右件", "右㕮咀", "右剉", "右搗", "右擣", "右細"});
        };
        while (at < lines.size() && lines[at].indent >= 2 && !usageAt(at)) ingredientLines.push_back(lines[at++].text);
        std::string usage;
        if (at < lines.size() && lines[at].indent >= 1 && usageAt(at)) {
            usage += lines[at++].text;
            while (at < lines.size() && lines[at].indent == 1 && !isJuanMark(lines[at].text))
                usage += lines[at++].text;
        }
        formula.lastLine = lines[at - 1].number;
        formula.ingredients = ingredients(ingredientLines, formula.commentary);
        formula.usage = proseOf(usage);
        i = at;
        accept(std::move(formula), line, formulas, rejected);
    }
}

}  // namespace remedies
