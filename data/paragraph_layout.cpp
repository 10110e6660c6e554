// 和劑局方's layout: paragraphs parted by blank lines.
#include <algorithm>
#include <set>

#include "formula_parser.h"
#include "text_pieces.h"

namespace remedies {
namespace {

struct Paragraph {
    const SourceLine* first;
    std::string text;
    int lines = 0;
    int lastLine = 0;
};

std::vector<Paragraph> paragraphsOf(const std::vector<SourceLine>& lines) {
    std::vector<Paragraph> out;
    for (const SourceLine& line : lines) {
        const bool opensNote = !out.empty() && std::count(out.back().text.begin(), out.back().text.end(), '(') >
                                                   std::count(out.back().text.begin(), out.back().text.end(), ')');
        if (out.empty() || ((line.paragraphStart || line.indent > 0) && !opensNote)) {
            out.push_back({&line, line.text, 1, line.number});
        } else {
            // A note left open goes on in the next paragraph; keep the items apart.
            if (line.paragraphStart || line.indent > 0) out.back().text += kSpace;
            out.back().text += line.text;
            if (!opensNote) ++out.back().lines;
            out.back().lastLine = line.number;
        }
    }
    return out;
}

bool isUsage(const Paragraph& p) { return startsWithAny(p.text, {"右", "上件", "上為", "上㕮咀", "上剉"}); }
bool isStep(const Paragraph& p) { return startsWithAny(p.text, {"已上", "以上"}); }

// 某某圓治… : the name runs to its first formula word (丸, 散, 湯…; 煎丸 and the like taken
// whole), then come its notes and what it treats.
NameLine splitAtIndication(const std::string& text) {
    static const std::set<std::string> kFormulaWords = {"丸", "圓", "圎", "散", "湯", "丹", "飲", "煎", "膏", "餅", "鋌", "雪", "粉"};
    const std::vector<std::string> chars = characters(text);
    for (std::size_t i = 1; i < chars.size() && i < 16; ++i) {
        if (chars[i] == "(" || chars[i] == "　") break;
        if (!kFormulaWords.count(chars[i])) continue;
        while (i + 1 < chars.size() && (kFormulaWords.count(chars[i + 1]) || (chars[i] == "餅" && chars[i + 1] == "子"))) ++i;
        std::size_t bytes = 0;
        for (std::size_t j = 0; j <= i; ++j) bytes += chars[j].size();
        NameLine line = splitNameLine(text.substr(bytes));  // its notes, if it has any
        line.rest = line.notes.empty() ? text.substr(bytes) : line.rest;
        if (!line.notes.empty() && !line.name.empty()) line.rest = line.name + line.rest;
        line.name = text.substr(0, bytes);
        return line;
    }
    return splitNameLine(text);
}

}  // namespace

void FormulaParser::parseParagraphs(const Juan& juan, std::vector<Formula>& formulas,
                                    std::vector<Rejection>& rejected) const {
    const std::vector<Paragraph> paragraphs = paragraphsOf(juan.lines);
    std::string section;
    std::size_t i = 0;
    while (i < paragraphs.size()) {
        const Paragraph& p = paragraphs[i];
        const std::string plain = withoutSpaces(p.text.substr(0, p.text.find('(')));
        if (p.first->indent == 0 || isUsage(p) || isStep(p)) {
            ++i;
            continue;
        }
        if (p.lines == 1 && std::string_view(plain).starts_with("治") && length(plain) <= 12) {
            section = plain;  // a heading: 治諸風
            ++i;
            continue;
        }
        const NameLine nameLine = splitAtIndication(p.text);
        if (p.lines == 1 && nameLine.rest.empty() && nameLine.notes.empty()) {
            ++i;  // a line of ingredients, a title line or a stray line
            continue;
        }
        Formula formula;
        formula.juan = juan.label;
        formula.section = section;
        formula.firstLine = p.first->number;
        formula.name = formulaNameOf(nameLine.name);
        formula.nameNotes = nameLine.notes;
        formula.indication = indicationOf(proseOf(nameLine.rest));

        std::vector<std::string> ingredientLines;
        std::string usage;
        std::size_t at = i + 1;
        for (; at < paragraphs.size(); ++at) {
            const Paragraph& q = paragraphs[at];
            if (isUsage(q)) {
                usage += q.text;
                formula.lastLine = q.lastLine;
                ++at;
                break;
            }
            if (isStep(q)) {
                usage += q.text;
                continue;
            }
            if (q.lines > 1 || q.first->indent == 0) break;  // the next name, or commentary
            ingredientLines.push_back(q.text);
        }
        // Each paragraph is a row of whole items.
        formula.ingredients = ingredients(ingredientLines, formula.commentary, false);
        formula.usage = formula.lastLine ? proseOf(usage) : std::string();
        i = formula.lastLine ? at : i + 1;
        accept(std::move(formula), *p.first, formulas, rejected);
    }
}

}  // namespace remedies
