// 伤寒论's and 金匮要略's layout: each formula follows the clause that prescribes it.
#include <algorithm>
#include <map>
#include <numeric>
#include <optional>

#include "formula_parser.h"
#include "line_shape.h"
#include "prescribing_clause.h"
#include "text_pieces.h"
#include "utf8_text.h"

namespace remedies {
namespace {

// Lines of commentary that may stand between a formula's ingredients and its usage.
constexpr int kLongestCommentary = 15;

// 辨太阳病脉证并治第六, ○痓湿暍病脉证治第二: a chapter on a line of its own.
bool isChapterHeading(const SourceLine& line) {
    // Two steps in, or one where the ○ marks it (○黄疸病脉证并治第十五).
    if ((line.indent < 2 && !(line.indent == 1 && line.text.starts_with("○"))) ||
        line.text.find("\u3000") != std::string::npos)
        return false;
    std::string text = line.text;
    if (text.starts_with("○")) text.erase(0, std::string_view("○").size());
    const std::size_t at = text.rfind("第");
    if (at == std::string::npos || at == 0 || length(text) > 30) return false;
    const std::vector<std::string> number =
        characters(text.substr(at + std::string_view("第").size()));
    return !number.empty() && std::all_of(number.begin(), number.end(), [](const std::string& c) {
        return std::string_view("一二三四五六七八九十").find(c) != std::string_view::npos;
    });
}

// 于桂枝汤方内加厚朴二两…: a formula given as a change of another.
bool changesAnother(const std::string& text) {
    return startsWithAny(text, {"于", "於"}) && text.find("方内") != std::string::npos;
}

// A line that a page break set one step further in than the line it goes on from (注解伤寒论's
// pages begin so).
bool afterAPageOneStepIn(const SourceLine& previous, const SourceLine& line) {
    return line.number > previous.number + 1 && line.indent == previous.indent + 1;
}

bool opensAClause(const std::string& text) {
    return startsWithAny(text, {"太阳", "阳明", "少阳", "太阴", "少阴", "厥阴", "伤寒", "中风"});
}

// From `at`, the lines at the clause's indent run on to a last line that ends in …主之: a clause,
// where the line above ends as a usage ends or `at` opens as a clause does, however full the
// usage's last line ran (伤寒论's clauses and usage share the margin).
template <typename IsFull>
bool runsToAPrescription(const std::vector<SourceLine>& lines, std::size_t at,
                         const Indents& indents, IsFull isFull) {
    if (indents.usage != indents.clause) return false;
    std::size_t last = at;
    while (last + 1 < lines.size() && lines[last].indent == indents.clause && isFull(lines[last]) &&
           lines[last + 1].indent == indents.clause)
        ++last;
    if (lines[last].indent != indents.clause || isFull(lines[last])) return false;
    return lines[last].text.ends_with("主之");
}

// 麻黄　桂枝　当归: three or more short names with spaces between, as no clause is written.
bool listsBareNames(const std::string& text) {
    constexpr int kLongestBareName = 4;
    const std::vector<Token> tokens = tokensOf(text);
    return tokens.size() >= 3 &&
           std::all_of(tokens.begin(), tokens.end() - 1,
                       [](const Token& t) { return t.spaceAfter; }) &&
           std::all_of(tokens.begin(), tokens.end(), [](const Token& t) {
               return !t.noteOnly && t.note.empty() && length(t.name) <= kLongestBareName;
           });
}

// 附方, 附外台秘要方: the formulas other books add, a heading of their own.
bool opensAppendedFormulas(const std::string& text) {
    return text.starts_with("附") && text.ends_with("方") && length(text) <= 8;
}

// 近效方 a step short of the usage: where the formula below it comes from, no step of a usage.
bool namesASource(const SourceLine& line, const Indents& indents) {
    constexpr int kLongestSource = 6;
    return line.indent < indents.usage && line.text.ends_with("方") &&
           length(line.text) <= kLongestSource;
}

// The lines below `at` go deeper than it once what it treats has run on (two lines at most) and
// a note standing alone on its line has passed.
bool deeperBelow(const std::vector<SourceLine>& lines, std::size_t at) {
    constexpr std::size_t kLongestRunOn = 3;
    std::size_t below = at + 1;
    while (below < lines.size() && below <= at + kLongestRunOn &&
           (lines[below].indent == lines[at].indent || lines[below].text.starts_with("(")))
        ++below;
    return below < lines.size() && lines[below].indent > lines[at].indent;
}

// 若渴者去半夏加人参…, 悸者加桂枝五分, 下多者还用术: a change of the formula's drugs at the margin.
bool changesItems(const SourceLine& line) {
    constexpr std::size_t kLongestCondition = 12;
    if (line.indent != 0 || opensAClause(line.text)) return false;
    if (line.text.starts_with("若"))
        return line.text.find("加") != std::string::npos ||
               line.text.find("去") != std::string::npos;
    const std::vector<std::string> chars = characters(line.text);
    const std::size_t reach = std::min(chars.size(), kLongestCondition);
    const auto said =
        std::find(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(reach), "者");
    if (said == chars.begin() + static_cast<std::ptrdiff_t>(reach) || said + 1 == chars.end())
        return false;
    // 夜一服若呕者加…: the end of a usage runs into the change; the usage's line, not the change's.
    const bool usageBefore = std::find(chars.begin(), said, "服") != said;
    return !usageBefore && (*(said + 1) == "加" || *(said + 1) == "去" || *(said + 1) == "还");
}

}  // namespace

// 注解伤寒论's commentary runs one step in, but the edition sets many of its lines that go on
// back at the margin, where the clauses stand (…则周身汗出津液不足 / 为热蒸之…): a line at the
// margin after a full line of commentary goes on with it, up to the short line that ends its
// paragraph, unless it opens a clause of its own (伤寒发汗若吐若下…).
std::vector<SourceLine> withCommentaryRunOn(std::vector<SourceLine> lines, const Indents& indents,
                                            const LineShape& shape) {
    if (indents.commentary <= indents.clause) return lines;
    for (std::size_t l = 1; l < lines.size(); ++l) {
        // A formula's name line (葛根加半夏汤方) or its usage (右…) opens no commentary either.
        const auto ownLine = [&](const SourceLine& line) {
            const std::string name = splitNameLine(line.text).name;
            return opensAClause(line.text) || beginsAUsage(line.text) ||
                   startsWithAny(line.text, {"问曰", "师曰"}) ||
                   (name.ends_with("方") && namingProblem(formulaNameOf(name)) == nullptr);
        };
        // The commentary's lines at the margin hold one character fewer than the clauses' (the
        // column their indent left them): a line that fills the whole column is a clause's.
        const auto goesOn = [&](const SourceLine& line) {
            return line.indent == indents.clause && !ownLine(line) && cells(line) < shape.full();
        };
        if (lines[l - 1].indent != indents.commentary || !shape.isFull(lines[l - 1]) ||
            !goesOn(lines[l]))
            continue;
        for (; l < lines.size() && goesOn(lines[l]); ++l) {
            lines[l].indent = indents.commentary;
            if (!shape.isFull(lines[l])) break;
        }
    }
    return lines;
}

void FormulaParser::parseClauses(const Juan& juan, const Indents& indents,
                                 std::vector<Formula>& formulas,
                                 std::vector<Rejection>& rejected) const {
    // The column measured once, on the book's own lines.
    const LineShape shape(juan.lines);
    const std::vector<SourceLine> lines = withCommentaryRunOn(juan.lines, indents, shape);
    auto isFull = [&](const SourceLine& line) { return shape.isFull(line); };
    std::string chapter;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const SourceLine& line = lines[i];
        if (isChapterHeading(line)) {
            chapter = line.text.starts_with("○") ? line.text.substr(std::string_view("○").size())
                                                 : line.text;
            continue;
        }
        // 附方: the formulas other books give, appended to the chapter.
        if (line.text == "附方" && line.indent > indents.clause && !chapter.empty()) {
            if (!chapter.ends_with("·附方")) chapter += "·附方";
            continue;
        }
        // Ingredient lines stand further in; the first, or one that ends in an item's note
        // (大枣(十二枚擘…)石膏如鸡子大(…)), may stand a step short of them.
        // So may a first line of bare names set apart by spaces (麻黄　桂枝　当归).
        auto isIngredientLine = [&](const SourceLine& l, bool first) {
            return l.indent >= indents.ingredients ||
                   ((first || l.text.ends_with(")")) && l.indent == indents.ingredients - 1 &&
                    (l.text.find('(') != std::string::npos || (first && listsBareNames(l.text))));
        };
        // 某某汤方 on a line of its own (or 某某汤 alone, or 某某汤治… running on for a line or
        // two, as the appended formulas write it), then its ingredients, its usage (烧裩散: 右取…),
        // or the change of another formula it is (于桂枝汤方内加…).
        struct NameAt {
            NameLine written;
            std::size_t after;              // the first line after the name and what it treats
            bool followsItsClause = false;  // on the clause's last line (…主 / 之　某汤方)
        };
        const auto readName = [&](std::size_t l) -> std::optional<NameAt> {
            // 之　茯苓桂枝甘草大枣汤方: the name after the clause's end on its line, its items
            // right below.
            if (const std::size_t space = lines[l].text.rfind(kSpace);
                lines[l].indent == indents.clause && space != std::string::npos &&
                l + 1 < lines.size() && lines[l + 1].indent >= indents.ingredients) {
                const std::string named = lines[l].text.substr(space + kSpace.size());
                if (named.ends_with("方") && length(named) <= 18 &&
                    namingProblem(formulaNameOf(named)) == nullptr &&
                    endsLikeAFormulaName(formulaNameOf(named)) && formulaNameOf(named) != named)
                    return NameAt{splitNameLine(named), l + 1, true};
            }
            // Some pages set the name, and all below it, a step further in (鳖甲煎丸方); what it
            // treats may run on at its indent, and a note stand alone, above the deeper lines.
            const bool stepIn =
                indents.name > 0 && lines[l].indent == indents.name + 1 && deeperBelow(lines, l);
            const std::string& text = lines[l].text;
            const std::string name = text.substr(0, text.find('('));
            // 金匮's last chapters set their 某某方 two steps in, right above its items.
            const bool shortOfItsIndent =
                lines[l].indent >= 2 && lines[l].indent < indents.name &&
                startsWithAny(std::string_view(name).substr(name.size() >= 6 ? name.size() - 6 : 0),
                              {"丸方", "散方", "汤方", "膏方", "丹方", "饮方", "煎方"}) &&
                name.find("治") == std::string::npos && !opensAppendedFormulas(name) &&
                l + 1 < lines.size() && lines[l + 1].indent >= indents.ingredients;
            if (lines[l].indent != indents.name && !stepIn && !shortOfItsIndent)
                return std::nullopt;
            if (name.ends_with("方") && length(name) <= 18 && name != "附方")
                return NameAt{splitNameLine(text), l + 1};
            if (length(name) <= 14 && name.find("\u3000") == std::string::npos &&
                namingProblem(formulaNameOf(name)) == nullptr && splitNameLine(text).rest.empty())
                return NameAt{splitNameLine(text), l + 1};
            NameLine split = splitAtIndication(text);
            if (split.rest.starts_with("方治"))
                split.rest.erase(0, std::string_view("方").size());  // 某某汤方治…
            if (!startsWithAny(split.rest, {"治", "疗", "除"}) ||    // 风引汤除热瘫痫
                namingProblem(formulaNameOf(split.name)) != nullptr)
                return std::nullopt;
            std::size_t after = l + 1;
            // What it treats runs on, but never into the next name; its last piece may stand a
            // step in above items set deeper still (…不足 / 者(外台治风癫) / 菊花…).
            const auto goesOn = [&](std::size_t a) {
                const bool stepIn = lines[a].indent == lines[l].indent + 1 &&
                                    a + 1 < lines.size() && lines[a + 1].indent > lines[a].indent;
                return (lines[a].indent == lines[l].indent || stepIn) && isFull(lines[a - 1]) &&
                       !startsWithAny(splitAtIndication(lines[a].text).rest, {"治", "疗"});
            };
            while (after < lines.size() && after <= l + 3 && goesOn(after)) {
                const NameLine piece = splitNameLine(lines[after++].text);
                split.rest += piece.name;
                for (const std::string& note : piece.notes) split.rest += "(" + note + ")";
                split.rest += piece.rest;
            }
            return NameAt{split, after};
        };
        const auto namesAFormula = [&](std::size_t l) {
            const std::optional<NameAt> name = readName(l);
            if (!name || name->after >= lines.size()) return false;
            // A note may stand on its own line between the name and the ingredients.
            const std::size_t n = name->after;
            const SourceLine& next =
                lines[n].text.starts_with("(") && n + 1 < lines.size() ? lines[n + 1] : lines[n];
            return isIngredientLine(next, true) ||
                   (next.indent <= indents.usage + 1 && changesAnother(next.text)) ||
                   (next.indent == indents.usage &&
                    (next.text.starts_with("右取") || next.text.starts_with("右一味")));
        };
        if (!namesAFormula(i)) continue;

        Formula formula;
        formula.juan = juan.label;
        formula.section = chapter;
        formula.firstLine = line.number;
        const NameAt named = *readName(i);
        formula.name = formulaNameOf(named.written.name);
        // What it treats: its own words after the name, or else the clause that prescribes it.
        formula.indication = named.written.rest.empty()
                                 ? indicationOfItsClause(lines, named.followsItsClause ? i + 1 : i,
                                                         indents, formula.name, shape)
                                 : indicationOf(proseOf(named.written.rest));
        // A note on the name line says more of what it treats, or how another book has it
        // (小品云…, going on in a note of its own on the next line).
        std::vector<std::string> notes = named.written.notes;
        const bool noteGoesOn = !notes.empty() && named.after < lines.size() &&
                                lines[named.after].text.starts_with("(") &&
                                notes.back().find("云") != std::string::npos;
        if (noteGoesOn) notes.back() += noteText(lines[named.after].text);
        for (const std::string& note : notes) {
            if (note.find("云") != std::string::npos)
                formula.commentary += "（" + note + "）";
            else
                formula.indication += "（" + note + "）";
        }
        i = named.after - 1;
        // 某某汤治…(方见上), 膏发煎方(见黄疸中): given elsewhere in the book; what follows is the
        // next entry's. A name noted (见外台) with its drugs below is given here, and only says
        // which other book has it.
        if (std::any_of(named.written.notes.begin(), named.written.notes.end(),
                        [](const std::string& note) {
                            return note.find("方见") != std::string::npos ||
                                   (note.starts_with("见") &&
                                    (note.ends_with("中") || note.ends_with("上") ||
                                     note.ends_with("下") || note.ends_with("前") ||
                                     note.ends_with("后")));
                        }) ||
            named.written.rest.find("(方见") != std::string::npos ||
            named.written.rest.find("(见") != std::string::npos) {
            rejected.push_back({kCrossReference, line.text, line.number});
            continue;
        }

        if (changesAnother(lines[i + 1].text)) {
            // The book gives it as a change of another formula: its composition as the book says,
            // on as many full lines as it runs (…去皮 / 尖余依前法), then how it is taken.
            std::string text = proseOf(lines[i + 1].text);
            std::size_t last = i + 1;
            while (last + 1 < lines.size() && isFull(lines[last]) && lines[i + 1].indent > 0 &&
                   lines[last + 1].indent == lines[i + 1].indent)
                text += proseOf(lines[++last].text);
            std::size_t rest = text.find("余依");
            if (rest == std::string::npos) rest = text.find("余如");
            formula.ingredients.push_back({text.substr(0, rest), {}});
            formula.usage = rest == std::string::npos ? std::string() : text.substr(rest);
            formula.proseUsage = true;
            formula.lastLine = lines[last].number;
            accept(std::move(formula), line, formulas, rejected);
            i = last;
            continue;
        }
        std::vector<ItemLine> ingredientLines;
        std::size_t at = i + 1;
        if (lines[at].text.starts_with("(")) {
            // (云与大续命同…): how another book has it; else what the book changes or adds.
            const std::string note = noteText(lines[at].text);
            if (!noteGoesOn && note.starts_with("云"))
                formula.commentary += "（" + note + "）";
            else if (!noteGoesOn)
                formula.modifications.push_back(note);
            ++at;
        }
        const std::size_t firstItems = at;
        while (at < lines.size() && isIngredientLine(lines[at], at == firstItems))
            ingredientLines.push_back({lines[at].text, isFull(lines[at])}), ++at;
        // The commentator's note on the formula, at its own indent or back at the margin, up to
        // the usage.
        std::string commentary;
        const std::size_t afterIngredients = at;
        for (int taken = 0;
             indents.commentary >= 0 && at < lines.size() && taken < kLongestCommentary &&
             (lines[at].indent == indents.commentary ||
              (lines[at].indent == indents.usage && !beginsAUsage(lines[at].text))) &&
             !namesAFormula(at);
             ++taken)
            commentary += lines[at++].text;
        // The usage may stand a step short of its indent, and go on a step deeper.
        // Where the usage has an indent of its own, it may also begin a step deeper (右十四味…
        // under a name set a step in).
        const bool ownIndent = indents.usage != indents.clause;
        const auto usageIndent = [&](const SourceLine& l, int deeper) {
            return l.indent >= indents.usage - (indents.usage > 0 ? 1 : 0) &&
                   l.indent <= indents.usage + std::max(deeper, ownIndent ? 1 : 0);
        };
        if (at >= lines.size() || !usageIndent(lines[at], 0) || !beginsAUsage(lines[at].text)) {
            commentary.clear();
            at = afterIngredients;
        }
        std::string usage;
        if (at < lines.size() && usageIndent(lines[at], 0) && beginsAUsage(lines[at].text)) {
            // Usage goes on while its lines run full, or, set apart by its own indent, while it
            // lasts.
            do {
                usage += lines[at].text;
                ++at;
            } while (at < lines.size() && !opensAppendedFormulas(lines[at].text) &&
                     !namesASource(lines[at], indents) &&
                     (ownIndent ? usageIndent(lines[at], 0) ||
                                      (usageIndent(lines[at], 1) && isFull(lines[at - 1]))
                                : (lines[at].indent == indents.usage ||
                                   afterAPageOneStepIn(lines[at - 1], lines[at])) &&
                                      isFull(lines[at - 1])) &&
                     !startsWithAny(lines[at].text, {"右"}) && !namesAFormula(at) &&
                     !(indents.commentary >= 0 && changesItems(lines[at])) &&
                     !((endsAUsage(lines[at - 1].text) || opensAClause(lines[at].text)) &&
                       (runsToAPrescription(lines, at, indents, isFull) ||
                        (endsAUsage(lines[at - 1].text) && opensAClause(lines[at].text)))));
        }
        // (甘烂水法取水二斗) / (置大盆内…): the usage's last note runs on in a note line of its
        // own.
        while (!usage.empty() && usage.ends_with(")") && at < lines.size() &&
               lines[at].text.starts_with("("))
            usage += lines[at++].text;
        // 伤寒论's changes after the usage (后加减法 / 若胸中烦而不呕去半夏…, with the
        // commentator's word on each): the book's changes of the formula, up to the next clause.
        if (!usage.empty() && indents.usage == indents.clause && indents.commentary >= 0) {
            std::string changes;
            const bool titled = at < lines.size() && lines[at].text.ends_with("加减法") &&
                                length(lines[at].text) <= 6;
            if (titled) ++at;
            if (titled || usage.ends_with("加减法") ||
                (at < lines.size() && changesItems(lines[at])))
                while (at < lines.size() && !namesAFormula(at) &&
                       (lines[at].indent != indents.clause || isFull(lines[at - 1]) ||
                        changesItems(lines[at]))) {
                    // The commentator's word on each change, as a note of it.
                    const bool commentary = lines[at].indent == indents.commentary;
                    const bool opens = commentary && lines[at - 1].indent != indents.commentary;
                    const bool closes = commentary && (at + 1 >= lines.size() ||
                                                       lines[at + 1].indent != indents.commentary);
                    changes += (opens ? "(" : "") + lines[at++].text + (closes ? ")" : "");
                }
            for (std::string_view title : {"后加减法", "加减法"})
                if (usage.ends_with(title)) usage.erase(usage.size() - title.size());
            if (!changes.empty()) formula.modifications.push_back(proseOf(changes));
        }
        // 獭肝一具炙干末之水服方寸匕: a formula told as prose in the items' place, no usage after.
        if (usage.empty() && ingredientLines.size() == 1 &&
            readsAsProse(ingredientLines.front().text)) {
            usage = ingredientLines.front().text;
            ingredientLines.clear();
        }
        formula.lastLine = lines[at - 1].number;
        formula.proseUsage =
            ingredientLines.empty() && (usage.starts_with("右取") || !beginsAUsage(usage));
        formula.ingredients = ingredients(ingredientLines, formula.commentary);
        formula.usage = proseOf(usage);
        formula.commentary += proseOf(commentary);
        // The clauses tell a formula of one drug as prose; of more, they list them.
        if (formula.ingredients.empty() && formula.proseUsage)
            if (std::vector<Ingredient> drugs = drugsOfProse(formula.usage); drugs.size() == 1)
                formula.ingredients = std::move(drugs);
        // 雄黄熏方 over 右一味为末…: the one drug is the name's.
        if (formula.ingredients.empty() && formula.usage.starts_with("右一味"))
            if (const std::string drug =
                    knownNameAt(characters(formula.name), 0, characters(formula.name).size());
                !drug.empty())
                formula.ingredients.push_back({drug, {}});
        accept(std::move(formula), line, formulas, rejected);
        i = at - 1;
    }
}

}  // namespace remedies
