// 和剂局方's layout: paragraphs parted by blank lines.
#include <algorithm>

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

// 右为细末… at the margin right below the last paragraph, with no blank line between: the usage
// begins there all the same.
bool opensUsage(const SourceLine& line) {
    return line.indent == 0 && startsWithAny(line.text, {"右为", "右件", "右㕮咀", "右锉", "右捣",
                                                         "右细", "右各", "右同"});
}

std::vector<Paragraph> paragraphsOf(const std::vector<SourceLine>& lines) {
    std::vector<Paragraph> out;
    for (const SourceLine& line : lines) {
        const bool opensNote =
            !out.empty() && std::count(out.back().text.begin(), out.back().text.end(), '(') >
                                std::count(out.back().text.begin(), out.back().text.end(), ')');
        if (out.empty() ||
            ((line.paragraphStart || line.indent > 0 || opensUsage(line)) && !opensNote)) {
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

bool isUsage(const Paragraph& p) {
    return startsWithAny(p.text, {"右", "上件", "上为", "上㕮咀", "上锉", "上捣", "上细", "上各"});
}
bool isStep(const Paragraph& p) { return startsWithAny(p.text, {"已上", "以上"}); }

// 方与前某某丹同, 方见…: the formula is given elsewhere.
bool refersElsewhere(const Paragraph& p) { return startsWithAny(p.text, {"方与", "方见", "方同"}); }

// 立春已后不加减立夏已后一料加: how the items change, told as prose among them.
bool changesTheItems(const Paragraph& p) {
    constexpr int kLongestItem = 6;
    const std::string first = p.text.substr(0, std::min(p.text.find('('), p.text.find(kSpace)));
    return length(first) > kLongestItem &&
           (first.find("加") != std::string::npos || first.find("减") != std::string::npos);
}

// A paragraph that names the next formula: 某某丹(一名…)治… .
bool namesAFormula(const Paragraph& p) {
    const NameLine line = splitAtIndication(p.text);
    const bool treats = startsWithAny(line.rest, {"治", "疗", "主"});
    const bool otherName = !line.notes.empty() && line.notes.front().starts_with("一名");
    return (treats || otherName) && namingProblem(formulaNameOf(line.name)) == nullptr;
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
        // A heading: 治诸风(附脚气), 诸汤; never a method told in a long note (治灸疮不发法(凡著
        // 灸疗病…)).
        constexpr int kLongestHeadingNote = 12;
        const std::size_t note = p.text.find('(');
        if (p.lines == 1 && length(plain) <= 12 &&
            ((plain.starts_with("治") &&
              (note == std::string::npos ||
               length(noteText(p.text.substr(note))) <= kLongestHeadingNote)) ||
             (plain.starts_with("诸") && note == std::string::npos))) {
            section = plain;
            ++i;
            continue;
        }
        const NameLine nameLine = splitAtIndication(p.text);
        // A name alone (分积香) whose items follow begins a formula that says nothing of what it
        // treats; any other lone line is a title or a stray line.
        const bool bareName = namingProblem(formulaNameOf(nameLine.name)) == nullptr &&
                              i + 1 < paragraphs.size() && !isUsage(paragraphs[i + 1]) &&
                              (!splitAtIndication(paragraphs[i + 1].text).rest.empty() ||
                               paragraphs[i + 1].text.find('(') != std::string::npos);
        if (p.lines == 1 && nameLine.rest.empty() && nameLine.notes.empty() && !bareName) {
            ++i;
            continue;
        }
        Formula formula;
        formula.juan = juan.label;
        formula.section = section;
        formula.firstLine = p.first->number;
        formula.name = formulaNameOf(nameLine.name);
        formula.nameNotes = nameLine.notes;
        formula.indication = indicationOf(proseOf(nameLine.rest));

        std::vector<ItemLine> ingredientLines;
        std::string changes;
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
            if (refersElsewhere(q)) {
                formula.indication += proseOf(q.text);
                formula.lastLine = q.lastLine;
                ++at;
                break;
            }
            // After the items, a paragraph that tells its dose is the usage, whatever it opens
            // with (大人小儿咽喉肿痛每用少许掺在患处…).
            if (!ingredientLines.empty() && q.first->indent >= 2 && !namesAFormula(q) &&
                q.text.find('(') == std::string::npos &&
                (q.text.find("每服") != std::string::npos ||
                 q.text.find("每用") != std::string::npos)) {
                usage += q.text;
                formula.lastLine = q.lastLine;
                ++at;
                break;
            }
            if (q.lines > 1 || q.first->indent == 0 || namesAFormula(q))
                break;  // the next name, or commentary
            // Once the book tells how the items change, all up to the usage is that change.
            if (!ingredientLines.empty() && (!changes.empty() || changesTheItems(q)))
                changes += proseOf(q.text);
            else
                ingredientLines.push_back({q.text, false});
        }
        if (!changes.empty()) formula.modifications.push_back(changes);
        // Each paragraph is a row of whole items.
        formula.ingredients = ingredients(ingredientLines, formula.commentary);
        formula.usage = formula.lastLine && !usage.empty() ? proseOf(usage) : std::string();
        i = formula.lastLine ? at : i + 1;
        accept(std::move(formula), *p.first, formulas, rejected);
    }
}

}  // namespace remedies
