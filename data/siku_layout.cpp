// The Siku editions' layout of 普濟方, 濟生方 and 本事方.
#include "formula_parser.h"
#include "text_pieces.h"

namespace remedies {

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
        const NameLine nameLine = splitNameLine(line.text);
        std::string indication = nameLine.rest;
        for (std::size_t c = i + 1; c < next; ++c) indication += lines[c].text;
        formula.name = formulaNameOf(nameLine.name);
        formula.nameNotes = nameLine.notes;
        formula.indication = indicationOf(proseOf(indication));

        std::vector<std::string> ingredientLines;
        std::size_t at = next;
        while (at < lines.size() && lines[at].indent >= 2) ingredientLines.push_back(lines[at++].text);
        std::string usage;
        if (at < lines.size() && lines[at].indent == 1 && startsWithAny(lines[at].text, {"右", "上"})) {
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
