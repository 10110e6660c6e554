// The Siku editions' layout of 普济方, 济生方 and 本事方: the name at the margin, what it
// treats beside it and below it, ingredients two steps in, usage one step in from 右 or 上;
// the juan title, 门 and topic headings on lines of their own between formulas.
#include <algorithm>

#include "formula_parser.h"
#include "line_shape.h"
#include "prescribing_clause.h"
#include "text_pieces.h"
#include "utf8_text.h"

namespace remedies {
namespace {

// Usage that stands as far in as the ingredients begins unmistakably.
bool beginsDeepUsage(std::string_view text) {
    return startsWithAny(text,
                         {"右为", "右件", "右㕮咀", "右锉", "右捣", "右细", "右各", "右同", "上为",
                          "上件", "上㕮咀", "上锉", "上捣", "上细", "已上", "以上"}) ||
           countedUsage(text);
}

bool beginsUsage(const SourceLine& line) {
    return line.indent == 1 ? startsWithAny(line.text, {"右", "上", "已上", "以上"})
                            : beginsDeepUsage(line.text);
}

// A line of items: notes with amounts between spaced names, as no usage runs.
bool listsItems(const std::string& text) {
    const auto notes = std::count(text.begin(), text.end(), '(');
    return notes >= 2 || (notes == 1 && text.find("\u3000") != std::string::npos);
}

// 同后药修合, 再入下项药: the usage goes on with the drugs listed after it.
std::string withoutNotes(std::string text) {
    for (std::size_t open; (open = text.find('(')) != std::string::npos;) {
        const std::size_t close = text.find(')', open);
        text.erase(open, close == std::string::npos ? std::string::npos : close + 1 - open);
    }
    return text;
}

bool refersToWhatFollows(const std::string& usage) {
    if (startsWithAny(usage, {"已上", "以上"})) return true;  // a step between groups of drugs
    for (std::string_view words :
         {"后药", "下项", "后项", "次入", "再入", "入后", "下药", "后件", "别药"})
        if (usage.find(words) != std::string::npos) return true;
    return false;
}

// 　　　法 / 导引法…, 　　　方: a lone word set deep labels the entry below it.
bool labelsWhatFollows(const std::string& text) { return text == "法" || text == "方"; }

bool isProse(const std::vector<ItemLine>& lines) {
    std::string text;
    for (const ItemLine& line : lines) text += line.text;
    return readsAsProse(text);
}

// A name with what it treats standing one step in where the margin belongs (an edition's slip):
// it opens a formula when the line above stopped short.
bool namesAFormulaOneStepIn(const std::vector<SourceLine>& lines, std::size_t at,
                            const LineShape& shape) {
    if (lines[at].indent != 1 || at == 0 || shape.isFull(lines[at - 1])) return false;
    const NameLine line = splitAtIndication(lines[at].text);
    return startsWithAny(line.rest, {"治", "疗"}) &&
           namingProblem(formulaNameOf(line.name)) == nullptr;
}

// A name alone on its line with the ingredients right below: it begins its formula even where
// the line above, the end of what it treats, happened to fill its column.
bool standsAloneAboveItems(const std::vector<SourceLine>& lines, std::size_t at) {
    if (at + 1 >= lines.size() || lines[at + 1].indent < 2 || lines[at].indent != 0) return false;
    const NameLine line = splitNameLine(lines[at].text);
    return line.rest.empty() && length(line.name) <= 10 &&
           namingProblem(formulaNameOf(line.name)) == nullptr;
}

// 白术厚朴汤　治脾虚…: a name, a space, and what it treats, as no prose runs; it begins its
// formula even where the paragraph above filled its last line.
bool namesAndTreatsAfterASpace(const std::string& text) {
    const NameLine line = splitNameLine(text);
    const std::size_t rest = text.size() - line.rest.size();
    return rest >= kSpace.size() &&
           text.compare(rest - kSpace.size(), kSpace.size(), kSpace) == 0 &&
           startsWithAny(line.rest, {"治", "疗"}) &&
           namingProblem(formulaNameOf(line.name)) == nullptr;
}

// 黄连丸　疗痢…(一名黄连阿胶丸/方见本门白痢类): a name whose formula the book gives elsewhere;
// the next name at the margin begins a formula of its own.
bool pointsElsewhereInANote(const std::string& text) {
    const std::size_t elsewhere = text.find("方见");
    return elsewhere != std::string::npos && text.rfind('(', elsewhere) != std::string::npos;
}

// 鼻中生息肉(论/): a topic over its treatise, wherever the edition set it.
bool headsATreatise(const std::string& text) {
    return text.ends_with("(论/)") || text.ends_with("(附论/)") || text.ends_with("(论)") ||
           text.ends_with("(附论)");
}

// 谁家女子深闺里　　　荣卫不调阻经水: verses of five or seven characters, no list of items.
std::vector<std::string> verseOf(const std::string& text) {
    if (text.find('(') != std::string::npos) return {};
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t gap = text.find("\u3000", at);
        if (gap != at) out.push_back(text.substr(at, gap - at));
        if (gap == std::string::npos) break;
        at = gap + std::string_view("\u3000").size();
    }
    const bool even =
        out.size() >= 2 && std::all_of(out.begin(), out.end(), [&](const auto& l) {
            return length(l) == length(out.front()) && (length(l) == 5 || length(l) == 7);
        });
    return even ? out : std::vector<std::string>{};
}

// 本事方 may set a formula's items, or the prose that tells it, one step in right below its bare
// name (鸡豆大…, then 诃子圆, then 诃子皮　川皮…, then 右细末…).
bool itemsStandOneStepIn(const std::vector<SourceLine>& lines, std::size_t at,
                         const std::vector<HeadingLevel>& headings) {
    if (at == 0 || lines[at].indent != 1 || lines[at - 1].indent != 0 ||
        startsWithAny(lines[at].text, {"右", "上", "已上", "以上"}))
        return false;
    const NameLine name = splitNameLine(lines[at - 1].text);
    if (!name.rest.empty() || namingProblem(formulaNameOf(name.name)) != nullptr) return false;
    std::vector<ItemLine> run;
    for (std::size_t l = at; l < lines.size() && lines[l].indent == 1 &&
                             headings[l] == HeadingLevel::None && !beginsUsage(lines[l]);
         ++l)
        run.push_back({lines[l].text, false});
    return listsItems(lines[at].text) || lines[at].text.find('(') != std::string::npos ||
           startsWithAny(lines[at].text, {"用", "以", "取"}) || isProse(run);
}

// 附子(去皮锉一枚)葱(半斤拍碎)生椒(绵包): drugs with their notes, short words between them.
bool listsDrugsWithNotes(const std::string& text) {
    constexpr int kLongestDrugWords = 6;
    // Two notes at least, or one among names spaced apart (降真香　牛膝　人骨(醋炒)　老松).
    const auto notes = std::count(text.begin(), text.end(), '(');
    const std::string spaced(kSpace);
    std::size_t spaces = 0;
    for (std::size_t at = text.find(spaced); at != std::string::npos;
         at = text.find(spaced, at + spaced.size()))
        ++spaces;
    if ((notes < 2 && (notes < 1 || spaces < 2)) || text.find("治") != std::string::npos)
        return false;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t open = std::min(text.find('(', from), text.size());
        const std::string between = text.substr(from, open - from);
        // Each name between the notes is short, however many the spaces part.
        bool longWord = false;
        for (std::size_t start = 0; start <= between.size();) {
            const std::size_t space = std::min(between.find(spaced, start), between.size());
            if (length(between.substr(start, space - start)) > kLongestDrugWords) longWord = true;
            start = space + spaced.size();
        }
        const std::string words = withoutSpaces(between);
        // 诗曰(…), 醋心者(浊气不降…也): a verse, or a sign with its reason, is no drug.
        if (longWord || words.ends_with("者") || words.ends_with("曰")) return false;
        const std::size_t close = text.find(')', open);
        from = close == std::string::npos ? text.size() : close + 1;
    }
    return true;
}

// 附子汤(出圣济总录)治霍乱转筋淋足方 / 　附子(去皮锉一枚)葱(半斤拍碎)… / 　右以水…: the items of a
// named formula set one step in where the book sets them two (an edition's slip). Each line of
// the run is drugs with their notes, short words between them, and the usage follows it.
bool itemsSlippedOneStepIn(const std::vector<SourceLine>& lines, std::size_t at,
                           const std::vector<HeadingLevel>& headings, const LineShape& shape) {
    if (at == 0 || lines[at].indent != 1) return false;
    // The name's line, or what it treats going on one step in below it (…雖經發汗未解 / 　可服).
    std::size_t name = at - 1;
    if (lines[name].indent == 1 && name > 0 && lines[name - 1].indent == 0 &&
        shape.isFull(lines[name - 1]) && !shape.isFull(lines[name]) &&
        !listsDrugsWithNotes(lines[name].text))
        --name;
    if (lines[name].indent != 0 ||
        namingProblem(formulaNameOf(splitAtIndication(lines[name].text).name)) != nullptr)
        return false;
    std::size_t l = at;
    for (; l < lines.size() && lines[l].indent == 1 && headings[l] == HeadingLevel::None &&
           !beginsUsage(lines[l]);
         ++l)
        // …老松 / 　皮(各一两): the last name going on after a full line.
        if (!listsDrugsWithNotes(lines[l].text) && !(l > at && shape.isFull(lines[l - 1]) &&
                                                     lines[l].text.find('(') != std::string::npos &&
                                                     length(withoutNotes(lines[l].text)) <= 6))
            return false;
    if (l == at) return false;
    // …and the items may go on at their own step (two in) before the usage.
    while (l < lines.size() && lines[l].indent >= 2 && headings[l] == HeadingLevel::None &&
           !beginsUsage(lines[l]) && (listsItems(lines[l].text) || lines[l].text.starts_with("(")))
        ++l;
    return l < lines.size() && beginsUsage(lines[l]);
}

}  // namespace

FormulaParser::AdvisedName FormulaParser::advisedNameIn(const std::string& text) const {
    constexpr std::size_t kLongestName = 8;
    const std::vector<std::string> chars = characters(text);
    std::vector<std::size_t> offset{0};
    for (const std::string& c : chars) offset.push_back(offset.back() + c.size());
    for (std::size_t at = chars.size(); at-- > 0;) {
        if (chars[at] != "宜") continue;
        std::size_t from = at + 1;
        if (from < chars.size() &&
            std::string_view("服吃用").find(chars[from]) != std::string::npos)
            ++from;
        // 此 says it is the formula that follows; without it the advice may name any other.
        if (from >= chars.size() || chars[from] != "此") continue;
        ++from;
        for (std::size_t n = std::min(kLongestName, chars.size() - from); n >= 2; --n) {
            const std::string name = text.substr(offset[from], offset[from + n] - offset[from]);
            // …此神验方: a name ending in 方 is too plain to tell from 此方.
            if (name.find_first_of("()") == std::string::npos && !name.ends_with("方") &&
                namesAFormulaElsewhere(name) && namingProblem(name) == nullptr)
                return {name, offset[at], offset[from + n]};
        }
    }
    return {};
}

void FormulaParser::parseSiku(const Juan& juan, const Indents& indents,
                              std::vector<Formula>& formulas,
                              std::vector<Rejection>& rejected) const {
    const std::vector<SourceLine>& lines = juan.lines;
    const LineShape shape(lines);
    const std::vector<HeadingLevel> headings = headingsOf(lines, shape);
    HeadingChain chain(juan.doorAbove);
    // A file may hold a second juan after the first (普济方卷五十五 after 卷五十四's end): its
    // formulas are cited by that juan's title. The first title is the file's own.
    std::string juanHere = juan.label;
    bool titled = false;
    std::size_t i = 0;
    while (i < lines.size()) {
        if (headings[i] != HeadingLevel::None) {
            chain.take(headings[i], lines[i]);
            if (const std::string title = juanOfTitle(lines[i].text); !title.empty()) {
                if (titled && !title.starts_with("卷之")) juanHere = title;
                titled = true;
            }
            ++i;
            continue;
        }
        if (lines[i].indent != 0 && !namesAFormulaOneStepIn(lines, i, shape)) {
            ++i;  // the rest of a rejected entry, or commentary
            continue;
        }
        // A run of lines at the margin and one step in names a formula when ingredients follow
        // it; its last paragraph is the name with what it treats, the one before may be what it
        // treats (本事方 writes that above the name).
        std::size_t end = i;
        std::size_t head = i, above = i;
        bool itemsOneStepIn = false;
        while (end < lines.size() && lines[end].indent <= 1 &&
               headings[end] == HeadingLevel::None && !(end > i && beginsUsage(lines[end]))) {
            if (end > head &&
                ((indents.indicationsAbove && itemsStandOneStepIn(lines, end, headings)) ||
                 itemsSlippedOneStepIn(lines, end, headings, shape))) {
                itemsOneStepIn = true;
                break;
            }
            if (end > i && (lines[end].indent == 0 || namesAFormulaOneStepIn(lines, end, shape)) &&
                (lines[end - 1].indent == 1 || !shape.isFull(lines[end - 1]) ||
                 pointsElsewhereInANote(lines[end - 1].text) || standsAloneAboveItems(lines, end) ||
                 (lines[end].indent == 0 && namesAndTreatsAfterASpace(lines[end].text)))) {
                if (pointsElsewhereInANote(lines[end - 1].text))
                    rejected.push_back({kCrossReference, lines[head].text, lines[head].number});
                above = head;
                head = end;
            }
            ++end;
        }
        // 活血散　治豆疮… / 右用北白芍药不以多少为末…: a formula told as prose in its usage, no
        // items above it.
        const bool toldInItsUsage = end > i && end < lines.size() && lines[end].indent == 1 &&
                                    headings[end] == HeadingLevel::None &&
                                    startsWithAny(lines[end].text, {"右用", "右以", "右取"});
        if (!itemsOneStepIn && !toldInItsUsage &&
            (end >= lines.size() || lines[end].indent < 2 || headings[end] != HeadingLevel::None)) {
            // Commentary, or a name that sends the reader elsewhere (方见…): counted, not kept.
            Formula entry;
            std::vector<std::string> headLines;
            for (std::size_t l = head; l < end; ++l) headLines.push_back(lines[l].text);
            if (!headLines.empty()) readNameAndIndication(headLines, entry);
            if (!headLines.empty() && namingProblem(entry.name) == nullptr &&
                refersElsewhere(entry))
                rejected.push_back({kCrossReference, lines[head].text, lines[head].number});
            i = std::max(end, i + 1);
            continue;
        }
        Formula formula;
        formula.juan = juanHere;
        formula.section = chain.text();
        formula.firstLine = lines[head].number;
        std::vector<std::string> headLines;
        for (std::size_t l = head; l < end; ++l) headLines.push_back(lines[l].text);
        readNameAndIndication(headLines, formula);
        // Below a bare name, or after it on its line, a first step of the usage (用马齿苋煎汤熏洗后
        // 用) is no indication.
        const auto opensWithAStep = [](const std::string& text) {
            constexpr std::size_t kNearStep = 8;
            const std::vector<std::string> chars = characters(text);
            std::string opening;
            for (std::size_t c = 0; c < chars.size() && c < kNearStep; ++c) opening += chars[c];
            return text.starts_with("用") && !startsWithAny(text, {"用力", "用心", "用此"}) &&
                   holdsAnyOf(opening, {"煎", "洗", "熏", "涂", "傅", "敷"});
        };
        if (startsWithAny(formula.indication, {"用", "先"}) &&
            (splitNameLine(headLines.front()).rest.empty() || opensWithAStep(formula.indication))) {
            formula.usage = formula.indication;
            formula.indication.clear();
        }
        // The books may name the formula at the end of what it treats: …妇人多有之宜白薇汤仓公散,
        // the first of them given right below. Where the book does not write so as a rule (本事方
        // does), the name must be one its name lines give elsewhere (…热在内也宜黄连汤), never a
        // step of the advice (宜服此药, 宜更作鸡子汤).
        if (namingProblem(formula.name) != nullptr) {
            std::string treats;
            for (const std::string& text : headLines) treats += withoutSpaces(text);
            const std::size_t advised = treats.rfind("宜");
            if (advised != std::string::npos && length(treats.substr(advised)) <= 12 &&
                treats.find_first_of("()", advised) == std::string::npos) {
                const NameLine named =
                    splitAtIndication(treats.substr(advised + std::string_view("宜").size()));
                if (namingProblem(named.name) == nullptr &&
                    (indents.indicationsAbove || namesAFormulaElsewhere(named.name))) {
                    formula.name = named.name;
                    formula.nameNotes.clear();
                    formula.indication = proseOf(treats.substr(0, advised));
                }
            }
        }
        // …or inside it, as advice the paragraph goes on from (…并宜吃此通神散吃后取壮热便退…):
        // a name its name lines give elsewhere, what stands before the advice what it treats,
        // what follows the book's word on it.
        if (namingProblem(formula.name) != nullptr) {
            std::string treats;
            for (const std::string& text : headLines) treats += withoutSpaces(text);
            if (const AdvisedName advised = advisedNameIn(treats); !advised.name.empty()) {
                formula.name = advised.name;
                formula.nameNotes.clear();
                formula.indication = indicationOf(proseOf(treats.substr(0, advised.at)));
                formula.commentary = proseOf(treats.substr(advised.end));
            }
        }
        // …or run what it treats into its name (治咳杏酥饮; …似冷似, a full line, then
        // 热风气触则发雄朱散): the name is the end that the books give as a formula's name
        // elsewhere, and never the end of a change of another (桂枝加厚朴杏子汤).
        const bool runsOn = above < head && lines[head - 1].indent == 0 &&
                            shape.isFull(lines[head - 1]) &&
                            formula.name.find("加") == std::string::npos;
        if (indents.indicationsAbove && (namingProblem(formula.name) != nullptr || runsOn)) {
            const std::vector<std::string> chars = characters(formula.name);
            for (std::size_t n = std::min<std::size_t>(
                     8, chars.size() - std::min<std::size_t>(2, chars.size()));
                 n >= 3; --n) {
                std::string name, treats;
                for (std::size_t c = 0; c < chars.size(); ++c)
                    (c + n < chars.size() ? treats : name) += chars[c];
                // …令内消方 says what it does; a name ending in 方 is too plain to tell.
                if (!namesAFormulaElsewhere(name) || name.ends_with("方")) continue;
                std::string before;
                if (above < head)
                    for (std::size_t l = above; l < head; ++l)
                        before += withoutSpaces(lines[l].text);
                formula.name = name;
                formula.nameNotes.clear();
                formula.indication = indicationOf(proseOf(before + treats));
                break;
            }
        }
        // 治患眼痛 / 取真珠末…: a formula of no name above, told with its own usage, treats
        // what it says, not this one; so does one whose line stops short above a paragraph of
        // its own (治暴赤眼 / 细研生姜…).
        bool toldWithItsUsage = false;
        for (std::size_t l = above; l < head && !toldWithItsUsage; ++l)
            toldWithItsUsage = lines[l].indent >= 1 &&
                               (startsWithAny(lines[l].text, {"右", "取", "用", "以", "上"}) ||
                                (l > above && !shape.isFull(lines[l - 1])));
        if (formula.indication.empty() && above < head && !toldWithItsUsage &&
            (lines[above].text.starts_with("治") ||
             (indents.indicationsAbove &&
              !startsWithAny(lines[above].text, {"论", "夫", "凡", "此", "予", "又"})))) {
            std::string text;
            for (std::size_t l = above; l < head; ++l) text += lines[l].text;
            formula.indication = indicationOf(proseOf(text));
        }
        // 兰香散(出活幼口议)治小儿走马疳… / 兰香散方: the name given twice, with what it treats
        // and where it comes from the first time.
        if (formula.indication.empty() && above < head && !toldWithItsUsage) {
            Formula named;
            std::vector<std::string> aboveLines;
            for (std::size_t l = above; l < head; ++l) aboveLines.push_back(lines[l].text);
            readNameAndIndication(aboveLines, named);
            if (named.name == formula.name && !named.indication.empty()) {
                formula.indication = named.indication;
                formula.nameNotes.insert(formula.nameNotes.begin(), named.nameNotes.begin(),
                                         named.nameNotes.end());
            }
        }
        // What the patient shows, told above the name and ending in its advice (…此是白黄先烙
        // 舌上青脉…宜服): the signs are what it treats, the cautery before it the book's word.
        if (formula.indication.empty() && above < head) {
            std::string text;
            for (std::size_t l = above; l < head; ++l) text += withoutSpaces(lines[l].text);
            const std::size_t advice = text.rfind("宜服");
            const std::size_t named = text.find("此是");
            if (advice != std::string::npos &&
                advice + std::string_view("宜服").size() == text.size() &&
                startsWithAny(text, {"病人", "病者", "患人"}) && named != std::string::npos &&
                named < advice) {
                formula.indication = proseOf(text.substr(0, named));
                formula.commentary = proseOf(text.substr(named, advice - named));
            }
        }

        // 理中丸方 below the clause that prescribes it (…寒多不用水者理中丸主之), in the chapters
        // a book copies from 伤寒论 (辨霍乱病脉证并治); the name line may repeat the clause's
        // words (…救逆汤主之).
        if ((formula.indication.empty() || formula.indication == "之") &&
            formula.section.find("脉证") != std::string::npos) {
            formula.indication = indicationOfItsClause(lines, head, indents, formula.name, shape);
            // Each clause there ends in the commentator's notes: those after it are no sign,
            // and the last one before it ends the clause before.
            std::string& said = formula.indication;
            while (said.ends_with("）") && said.rfind("（") != std::string::npos)
                said.erase(said.rfind("（"));
            if (const std::size_t note = said.rfind("）"); note != std::string::npos)
                said.erase(0, note + std::string_view("）").size());
        }
        std::vector<ItemLine> ingredientLines;
        std::size_t at = end;
        // A note of its own between the name and the items says where the formula comes from.
        if (at < lines.size() && lines[at].text.starts_with("(") && lines[at].text.ends_with(")") &&
            noteText(lines[at].text).starts_with("出"))
            formula.nameNotes.push_back(noteText(lines[at++].text));
        // …硼砂(细研) / 　(心研纸裹须压去油): a note going on one step out after a page.
        const auto noteGoesOn = [&](std::size_t l) {
            return !ingredientLines.empty() && lines[l].indent == 1 &&
                   lines[l].text.starts_with("(") && lines[l].number > lines[l - 1].number + 1;
        };
        while (at < lines.size() &&
               (lines[at].indent >= (itemsOneStepIn ? 1 : 2) || noteGoesOn(at)) &&
               headings[at] == HeadingLevel::None &&
               !(beginsDeepUsage(lines[at].text) && !ingredientLines.empty()) &&
               !(itemsOneStepIn && beginsUsage(lines[at]))) {
            // Items slipped one step in fill their column as they would at their own step.
            SourceLine atItsStep = lines[at];
            atItsStep.indent = std::max(atItsStep.indent, indents.ingredients);
            ingredientLines.push_back({lines[at].text, shape.isFull(atItsStep)}), ++at;
        }
        // The items going on one step in after a full line of them (an edition's slip), up to the
        // usage: 　薑(炮一/兩)黄芩(半/兩)桂(二/兩)….
        while (!itemsOneStepIn && at + 1 < lines.size() && !ingredientLines.empty() &&
               ingredientLines.back().fillsItsColumn && lines[at].indent == 1 &&
               headings[at] == HeadingLevel::None && !beginsUsage(lines[at]) &&
               listsDrugsWithNotes(lines[at].text) && beginsUsage(lines[at + 1]))
            ingredientLines.push_back({lines[at].text, shape.isFull(lines[at])}), ++at;
        // (阙): the edition lost what followed the items.
        const bool lostAfterItems =
            !ingredientLines.empty() && noteText(ingredientLines.back().text) == "阙";
        if (lostAfterItems) ingredientLines.pop_back();
        // A formula told as a verse in the items' place, two lines or more: its verse, and the
        // items that may follow it.
        std::size_t versed = 0;
        while (versed < ingredientLines.size() && !verseOf(ingredientLines[versed].text).empty())
            ++versed;
        if (versed >= 2) {
            for (std::size_t l = 0; l < versed; ++l)
                for (std::string& part : verseOf(ingredientLines[l].text))
                    formula.verse.push_back(std::move(part));
            ingredientLines.erase(ingredientLines.begin(), ingredientLines.begin() + versed);
        }
        // Some formulas are told as prose two steps in (用…一两为末每服…, 附子一枚…末之每服二钱):
        // that is their usage, and no usage paragraph follows.
        const bool usageFollows = at < lines.size() && lines[at].indent >= 1 &&
                                  headings[at] == HeadingLevel::None && beginsUsage(lines[at]);
        if (!ingredientLines.empty() &&
            (usageFollows ? startsWithAny(ingredientLines.front().text, {"用", "以", "取"}) &&
                                ingredientLines.front().text.find('(') == std::string::npos
                          : isProse(ingredientLines))) {
            formula.proseUsage = true;
            for (const ItemLine& line : ingredientLines) formula.usage += line.text;
            ingredientLines.clear();
        }
        if (toldInItsUsage) formula.proseUsage = true;
        std::string usage = formula.usage;
        // The usage from 右 or 上, one step in, and one step deeper where a line wrapped.
        std::string lastStep;  // the first line of the usage's last paragraph
        // …内熊胆一枣许大 / 　　艾　蜜 / 　右以水一升…: names spaced apart with a usage of their
        // own below them are the items of an entry the book gives no name.
        const auto itemsOfAnUnnamedEntry = [&](std::size_t line) {
            if (lines[line].text.find("\u3000") == std::string::npos) return false;
            while (line < lines.size() && lines[line].indent >= 2 &&
                   headings[line] == HeadingLevel::None)
                ++line;
            return line < lines.size() && lines[line].indent == 1 &&
                   headings[line] == HeadingLevel::None &&
                   startsWithAny(lines[line].text, {"右", "上"});
        };
        const auto readUsage = [&] {
            lastStep = lines[at].text;
            usage += lines[at++].text;
            while (at < lines.size() && headings[at] == HeadingLevel::None &&
                   !headsATreatise(lines[at].text) &&
                   !(indents.commentaryAfterUsage && lines[at].indent == 1 &&
                     !shape.isFull(lines[at - 1])) &&
                   (lines[at].indent == 1
                        ? (!beginsUsage(lines[at]) || startsWithAny(lines[at].text, {"上"}) ||
                           // …一岁至三岁 / 以上加减服之: the sentence wrapped at a full line;
                           // 以上件和小豆…: the next step, with the things the last one made
                           (startsWithAny(lines[at].text, {"以上", "已上"}) &&
                            shape.isFull(lines[at - 1])) ||
                           startsWithAny(lines[at].text, {"以上件", "已上件"})) &&
                              !namesAFormulaOneStepIn(lines, at, shape)
                        : lines[at].indent >= 2 && shape.isFull(lines[at - 1]) &&
                              !listsItems(lines[at].text) && !itemsOfAnUnnamedEntry(at) &&
                              !labelsWhatFollows(lines[at].text)))
                usage += lines[at++].text;
        };
        // …or stand at the margin (an edition's slip): 右㕮咀以水十斗煮羊骨….
        const bool usageAtTheMargin = at < lines.size() && lines[at].indent == 0 &&
                                      !ingredientLines.empty() && beginsDeepUsage(lines[at].text);
        if (usageAtTheMargin) readUsage();
        // Right after the ingredients a usage may also begin with its first step (以二味…,
        // 㕮咀水煎…).
        if (at < lines.size() && lines[at].indent >= 1 && headings[at] == HeadingLevel::None &&
            (beginsUsage(lines[at]) ||
             (!ingredientLines.empty() && lines[at].indent == 1 &&
              startsWithAny(lines[at].text,
                            {"以",     "用",   "先",   "将",   "共",     "同",     "各",
                             "并",     "㕮咀", "每服", "每用", "每㕮咀", "为末",   "为细末",
                             "为粗末", "水煎", "捣",   "研",   "此药并", "此药为", "此药同"}))))
            readUsage();
        // A paragraph one step deeper after the usage: more drugs with a usage of their own
        // (再入下项药), the book's changes (渴者加…), or the usage going on.
        while (!usage.empty()) {
            std::size_t deeper = at;
            while (deeper < lines.size() && lines[deeper].indent >= 2 &&
                   headings[deeper] == HeadingLevel::None)
                ++deeper;
            if (deeper == at || labelsWhatFollows(lines[at].text)) break;
            const bool ownUsage = deeper < lines.size() && lines[deeper].indent == 1 &&
                                  headings[deeper] == HeadingLevel::None &&
                                  beginsUsage(lines[deeper]);
            // Only a usage that sends on to the drugs below (同后药, 再入下项药) takes them in; a
            // list with a usage of its own after a finished one is an entry without a name.
            // …再研细次以 / 　　赤芍药　当归…(各一分) / 　并细锉…: a step that stops short on the
            // drugs it takes, set below it at their depth, and goes on after them.
            const bool takesTheDrugsBelow =
                !shape.isFull(lines[at - 1]) && listsItems(lines[at].text) &&
                endsWithAny(withoutSpaces(lines[at - 1].text), {"以", "入", "用"});
            const bool goesOnBelowThem = deeper < lines.size() && lines[deeper].indent == 1 &&
                                         headings[deeper] == HeadingLevel::None &&
                                         !namesAFormulaOneStepIn(lines, deeper, shape);
            if (takesTheDrugsBelow && goesOnBelowThem) {
                for (std::size_t l = at; l < deeper; ++l)
                    ingredientLines.push_back({lines[l].text, shape.isFull(lines[l])});
                at = deeper;
                readUsage();
                continue;
            }
            if (ownUsage && !refersToWhatFollows(usage) &&
                !startsWithAny(lastStep, {"以上", "已上"}))
                break;
            if (ownUsage) {
                for (std::size_t l = at; l < deeper; ++l)
                    ingredientLines.push_back({lines[l].text, shape.isFull(lines[l])});
                at = deeper;
                readUsage();
                continue;
            }
            std::string text;
            for (std::size_t l = at; l < deeper; ++l) text += lines[l].text;
            // 狗脊(去毛…): a drug's note says 去; a change says it outside the notes (渴者加…).
            const std::string outsideNotes = withoutNotes(text);
            const bool changes = outsideNotes.find("加") != std::string::npos ||
                                 outsideNotes.find("去") != std::string::npos;
            if (!changes && refersToWhatFollows(usage) && listsItems(lines[at].text)) {
                // …入后药 / 桂(去皮一两半)人参(三分): the drugs it sends on to, then the usage of
                // them all where it stands at their depth (右件药都细研…).
                std::size_t l = at;
                for (; l < deeper && !beginsUsage(lines[l]) &&
                       !startsWithAny(lines[l].text, {"右", "上"});
                     ++l)
                    ingredientLines.push_back({lines[l].text, shape.isFull(lines[l])});
                for (; l < deeper; ++l) usage += lines[l].text;
            } else if (changes) {
                formula.modifications.push_back(proseOf(text));
            } else {
                usage += text;
            }
            at = deeper;
            break;
        }
        // After the last step between groups of drugs (以上三味另研临时入) comes the usage of
        // them all (右同为细末…).
        if (startsWithAny(lastStep, {"以上", "已上"}) && at < lines.size() &&
            lines[at].indent == 1 && headings[at] == HeadingLevel::None &&
            startsWithAny(lines[at].text, {"右", "上"}))
            readUsage();
        // 本事方 tells its cases after the usage, in a paragraph of their own one step in.
        std::string told;
        while (indents.commentaryAfterUsage && !usage.empty() && at < lines.size() &&
               lines[at].indent == 1 && headings[at] == HeadingLevel::None &&
               !beginsUsage(lines[at]) && !namesAFormulaOneStepIn(lines, at, shape))
            told += lines[at++].text;
        // Items, then the next entry or heading: the book tells no usage (or the edition lost it,
        // 调中圆 … (阙)); the formula is still the book's.
        // (本事方 tells what the next one treats above its name.)
        const bool nextNamed =
            at < lines.size() && lines[at].indent == 0 &&
            (namingProblem(formulaNameOf(splitAtIndication(lines[at].text).name)) == nullptr ||
             (indents.indicationsAbove && lines[at].text.starts_with("治")));
        // …and only where each line lists drugs, spaced or with their notes, as no prose runs.
        const bool listsDrugsOnly =
            std::all_of(ingredientLines.begin(), ingredientLines.end(), [](const ItemLine& line) {
                const std::string words = withoutNotes(line.text);
                return (listsItems(line.text) || words.find("\u3000") != std::string::npos) &&
                       !holdsAnyOf(words, {"方", "见", "治", "服", "之", "用", "以", "月"});
            });
        formula.usageNotGiven = usage.empty() && !ingredientLines.empty() && listsDrugsOnly &&
                                (at == lines.size() || headings[at] != HeadingLevel::None ||
                                 nextNamed || lostAfterItems);
        formula.lastLine = lines[at - 1].number;
        formula.ingredients = ingredients(ingredientLines, formula.commentary);
        formula.commentary += proseOf(told);
        formula.usage = proseOf(usage);
        if (formula.ingredients.empty()) formula.ingredients = countedDrugsOfProse(formula.usage);
        if (formula.ingredients.empty()) formula.ingredients = drugsOfProse(formula.usage);
        i = at;
        accept(std::move(formula), lines[head], formulas, rejected);
    }
}

}  // namespace remedies
