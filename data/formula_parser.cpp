#include "formula_parser.h"

#include <algorithm>
#include <span>

#include "formula_sections.h"
#include "text_pieces.h"
#include "utf8_text.h"

namespace remedies {
namespace {

// 青蒿苗 then 麦门冬苗, 黄犬项骨 then 野猫项骨 at a line break: each a whole drug that names the
// part it takes.
bool endsInAPlantsPart(const std::string& name) {
    const std::vector<std::string> chars = characters(name);
    return chars.size() >= 3 &&
           std::string_view("苗叶根皮子花仁实茎骨").find(chars.back()) != std::string_view::npos;
}

// 陇西 / 当归, 红色 / 海蛤, 腊月 / 狗胆, 五加 / 白皮: a place, colour, time, count or kind that
// says which drug the next line names.
bool saysWhatKind(const std::string& name) {
    const std::vector<std::string> chars = characters(name);
    return std::string_view("一二三四五六七八九十").find(chars.front()) != std::string_view::npos ||
           std::string_view("色月西斯子明食").find(chars.back()) != std::string_view::npos;
}

// An item's note (its amount and preparation) is short; a longer one is commentary.
constexpr int kLongestItemNote = 24;

// The amount written right after a drug (二两, 一两半, 不拘多少), or nothing.
std::string amountAt(const std::vector<std::string>& text, std::size_t after) {
    for (std::string_view any : {"不拘多少", "不限多少", "不以多少"}) {
        std::string said;
        for (std::size_t n = after; n < text.size() && said.size() < any.size(); ++n)
            said += text[n];
        if (said == any) return said;
    }
    std::string amount;
    while (after < text.size() &&
           std::string_view("一二三四五六七八九十百千半").find(text[after]) !=
               std::string_view::npos)
        amount += text[after++];
    if (amount.empty() || after >= text.size() ||
        std::string_view("两钱分斤升合枚个片字撮把盏条斗握颗粒寸尺茎根枝具").find(text[after]) ==
            std::string_view::npos)
        return {};
    amount += text[after++];
    if (after < text.size() && text[after] == "半") amount += text[after];  // 二两半
    return amount;
}

// A drug the items of the books never name (鹅儿不食草, 生萝卜汁, 慈鸦即寒鸦): the words a prose
// usage opens with at `at`, up to its first step, amount or other name before `told`; nothing
// where they read as prose.
std::string openingDrugOf(const std::vector<std::string>& text, std::size_t at, std::size_t told) {
    constexpr std::size_t kShortest = 2, kLongest = 5;
    static constexpr std::string_view kSteps[] = {
        "为末", "为细末", "为散", "烧",   "研",   "捣",   "去",   "和",   "调", "煮", "炒", "焙",
        "塞",   "注",     "不拘", "不限", "不以", "锉",   "切",   "细锉", "洗", "浸", "擂", "涂",
        "贴",   "采",     "蒸",   "春采", "夏采", "秋采", "冬采", "点",   "注", "临", "即"};
    for (std::size_t end = at + kShortest; end < told && end <= at + kLongest; ++end) {
        const std::string rest = textOf(text, end, std::min(told, end + 3));
        const bool step = std::any_of(std::begin(kSteps), std::end(kSteps),
                                      [&](std::string_view w) { return rest.starts_with(w); });
        // 盐汁入雄黄…, 生萝卜汁仰卧注…: a juice ends its name.
        const bool juice = text[end - 1] == "汁";
        if (!step && !juice && amountAt(text, end).empty()) continue;
        std::string words = textOf(text, at, end);
        // No drug's name holds a count, a step, another formula or a person: 蒜七个先,
        // 煮茗作饮, 小乌沉汤五, 将雉肝, 都细.
        static constexpr std::string_view kProse[] = {
            "人", "处", "日", "月", "之", "其", "此", "于", "以", "用", "取", "每",
            "一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "两", "半",
            "汤", "丸", "散", "作", "熬", "磨", "令", "绞", "饮", "加", "合", "受",
            "既", "先", "微", "者", "等", "焙", "中", "煎", "蒸"};
        const bool prose =
            holdsAnyOf(words, kProse) || isAnyOf(text, at, "将都为极掘捣煮汲水清下煎和浸烧研车");
        if (prose) return {};
        // 白萹豆生去皮: raw is how it is taken, not part of its name.
        if (words.ends_with("生")) words.erase(words.size() - std::string_view("生").size());
        return length(words) >= static_cast<int>(kShortest) ? words : std::string();
    }
    return {};
}

}  // namespace

bool FormulaParser::endRunsInto(const std::string& first, const std::string& second) const {
    const std::vector<std::string> chars = characters(first);
    std::string end;
    for (std::size_t n = 1; n <= 2 && n < chars.size(); ++n) {
        end = chars[chars.size() - n] + end;
        if (known(end + second)) return true;
    }
    return false;
}

int FormulaParser::timesSeen(const std::string& name) const {
    const auto found = vocabulary_.find(name);
    return found == vocabulary_.end() ? 0 : found->second;
}

bool FormulaParser::known(const std::string& name) const { return timesSeen(name) >= 2; }

std::string FormulaParser::knownNameAt(const std::vector<std::string>& text, std::size_t from,
                                       std::size_t end) const {
    constexpr std::size_t kLongestName = 6;
    std::string found, name;
    for (std::size_t n = from; n < end && n - from < kLongestName; ++n) {
        name += text[n];
        if (n > from && known(name)) found = name;
    }
    return found;
}

std::vector<Ingredient> FormulaParser::countedDrugsOfProse(const std::string& usage) const {
    constexpr std::string_view kFigures = "一二三四五六七八九十";
    const std::vector<std::string> text = characters(usage);
    std::size_t counted = 0;
    while (counted + 1 < text.size() &&
           !(text[counted + 1] == "味" && kFigures.find(text[counted]) != std::string_view::npos))
        ++counted;
    if (counted + 1 >= text.size()) return {};
    const std::size_t figure = kFigures.find(text[counted]) / text[counted].size() + 1;
    std::size_t at =
        !text.empty() && std::string_view("用以取右").find(text[0]) != std::string_view::npos;
    std::vector<Ingredient> drugs;
    while (at < counted) {
        const std::string found = knownNameAt(text, at, counted);
        if (found.empty()) return {};  // words that are no drug: not a list
        drugs.push_back({found, {}});
        at += characters(found).size();
    }
    return drugs.size() == figure ? drugs : std::vector<Ingredient>{};
}

std::vector<Ingredient> FormulaParser::drugsOfProse(const std::string& usage) const {
    std::vector<std::string> text = characters(usage);
    std::size_t at = 0;
    if (text.size() > 1 && (text[0] == "方" || text[0] == "右") &&
        std::string_view("用以取").find(text[1]) != std::string_view::npos)
        at = 2;  // 方用…, 右用…
    else if (!text.empty() && std::string_view("用以取右").find(text[0]) != std::string_view::npos)
        at = 1;
    // Another way of making it told after (…一方治齿肿枯矾为末…) has drugs of its own; what to
    // avoid while taking it (…又忌鲤鱼) is none of its drugs.
    std::size_t told = text.size();
    for (std::size_t from = at + 1; from + 1 < text.size() && told == text.size(); ++from)
        if (text[from] + text[from + 1] == "一方" || text[from] + text[from + 1] == "又方" ||
            text[from] == "忌" || text[from] == "昔" || text[from] + text[from + 1] == "方云")
            told = from;  // …良方云昔一妇人…: a case another book tells
    // What it is made up or taken with (…陈米饮丸, …和猪脂傅之) is no drug of it.
    static const std::set<std::string, std::less<>> kMadeUpOrTakenWith = {
        "米饮",   "陈米",   "粥饮", "白蜜", "炼蜜", "米醋",   "好醋",   "酽醋",   "生姜",
        "姜汁",   "薄荷",   "葱白", "白面", "蒸饼", "大枣",   "童便",   "乳汁",   "猪脂",
        "麻油",   "清油",   "生油", "黄蜡", "好酒", "清酒",   "温酒",   "无灰酒", "盐汤",
        "井花水", "新汲水", "枣膏", "枣肉", "醇酒", "酽醋",   "好酽醋", "浆水",   "米泔",
        "炭灰",   "木炭",   "温水", "热水", "沸汤", "好米醋", "小便",   "猪乳"};
    // The drug at text[from], with what the book says of its quality before it: 好京墨, 真蒲黄,
    // 陈瓜蒂, 干蛴螬, 嫩石楠芽.
    const auto drugAt = [&](std::size_t from) {
        std::string drug = knownNameAt(text, from, told);
        if (drug.empty() && from + 1 < told &&
            std::string_view("好真陈新生干嫩青").find(text[from]) != std::string_view::npos) {
            drug = knownNameAt(text, from + 1, told);
            if (!drug.empty()) drug = text[from] + drug;
        }
        // 酒一升: a name the items wrote with its amount is the drug before the amount.
        for (std::size_t k = 1; k < characters(drug).size(); ++k)
            if (!amountAt(text, from + k).empty()) {
                drug = textOf(text, from, from + k);
                break;
            }
        // 嫩石楠芽: the part of the plant taken, told after a name the books know.
        const std::size_t end = from + characters(drug).size();
        if (!drug.empty() && end < told && isAnyOf(text, end, "芽叶花") &&
            !isAnyOf(text, end - 1, "芽叶花"))
            drug += text[end];
        return drug;
    };
    std::vector<Ingredient> drugs;
    if (drugAt(at).empty())
        if (const std::string drug = openingDrugOf(text, at, told); !drug.empty()) {
            const std::size_t after = at + characters(drug).size();
            drugs.push_back({drug, amountAt(text, after)});
            at = after;
        }
    for (std::size_t from = at; from < told;) {
        const std::string drug = drugAt(from);
        const std::size_t after = from + characters(drug).size();
        // Not a drug of it: 大豆许 and 如绿豆大 are measures, 玉屑膏 and 苏合香丸 other formulas,
        // the name after 一名 or 俗号 the same drug's other one, one named again (栀子仁…栀子末)
        // no second.
        const bool measure =
            isAnyOf(text, after, "许大样") || (from > 0 && isAnyOf(text, from - 1, "如"));
        const bool otherFormula =
            isAnyOf(text, after, "膏散丹") ||
            (isAnyOf(text, after, "丸汤") && !drugs.empty() && isAnyOf(text, after + 1, "与加"));
        const bool otherName =
            from >= 2 && startsWithAny(textOf(text, from - 2, from),
                                       {"一名", "又名", "亦名", "俗号", "俗名", "俗呼"});
        // …刮去黄皮: what a step takes off.
        const bool takenOff = from >= 1 && (text[from - 1] == "去" || text[from - 1] == "除");
        const bool again = std::any_of(drugs.begin(), drugs.end(), [&](const Ingredient& i) {
            return i.name.find(drug) != std::string::npos || drug.find(i.name) != std::string::npos;
        });
        if (drug.empty() || kMadeUpOrTakenWith.contains(drug) || !amountAt(text, from).empty() ||
            measure || otherFormula || otherName || takenOff || again) {
            if (from == at && drugs.empty()) return {};  // the prose must open with its drug
            from = drug.empty() ? from + 1 : after;
            continue;
        }
        // A date (三月三日采…) opens no list of drugs.
        if (drug.find("月") != std::string::npos || drug.ends_with("日")) return {};
        drugs.push_back({drug, amountAt(text, after)});
        from = after;
    }
    return drugs;
}

bool FormulaParser::namesAFormulaElsewhere(const std::string& name) const {
    return formulaNames_.contains(name);
}

void FormulaParser::learn(const Juan& juan) {
    for (const SourceLine& line : juan.lines) {
        // A short name alone at the margin, or before its notes and what it treats.
        if (line.indent == 0) {
            const NameLine named = splitNameLine(line.text);
            const std::string name = formulaNameOf(named.name);
            if (length(name) <= 8 && namingProblem(name) == nullptr) formulaNames_.insert(name);
        }
        if (line.indent < 2) continue;
        const std::vector<Token> tokens = tokensOf(line.text);
        // The first and last items may be cut by the column's ends; the others stand whole.
        for (std::size_t t = 1; t + 1 < tokens.size(); ++t) {
            if (!tokens[t].name.empty() && length(tokens[t].name) <= 8)
                ++vocabulary_[tokens[t].name];
        }
    }
}

std::vector<Ingredient> FormulaParser::ingredients(const std::vector<ItemLine>& lines,
                                                   std::string& commentary) const {
    std::vector<Ingredient> out;
    bool openAtLineEnd = false;  // the last item ended a full line bare: it may go on
    bool previousFilled = false;
    for (const ItemLine& line : lines) {
        const std::vector<Token> tokens = tokensOf(line.text);
        for (std::size_t t = 0; t < tokens.size(); ++t) {
            const Token& token = tokens[t];
            if (token.noteOnly) {
                if (t == 0 && !previousFilled && length(token.note) > kLongestItemNote) {
                    commentary += token.note;
                } else if (!out.empty()) {
                    out.back().note += token.note;
                }
                continue;
            }
            // ○(深师有生姜二两): how another book has it, no drug.
            if (token.name == "○") {
                commentary += "（" + token.note + "）";
                continue;
            }
            if (t == 0 && openAtLineEnd && !out.empty()) {
                // Two names that stand on their own go apart, unless the books write them as one
                // nearly as often (a name written together now and then is a missing space).
                const std::string joined = out.back().name + token.name;
                const int together = timesSeen(joined);
                // Two names each seen whole that the books never write together stay apart too, and
                // so does a known name followed by two or more characters it never runs into, or
                // a name of three or more followed by a known one of two or more (胡卢巴 / 破故纸;
                // 波斯 / 青黛 says what kind of 青黛), unless the first one's end and the second
                // make a known name (新压乌 / 麻油 is 乌麻油).
                // 芎 / 藭末: one character of a known name at the line's end and its other one
                // opening the next line.
                const bool wordSplit = length(out.back().name) == 1 &&
                                       known(out.back().name + characters(token.name).front());
                const bool apart =
                    (known(out.back().name) && known(token.name) &&
                     together * 20 < std::min(timesSeen(out.back().name), timesSeen(token.name))) ||
                    (together == 0 && timesSeen(out.back().name) > 0 &&
                     timesSeen(token.name) > 0) ||
                    (together == 0 && known(out.back().name) && length(token.name) >= 2) ||
                    (together == 0 && length(out.back().name) >= 2 && known(token.name) &&
                     length(token.name) >= 2 && !endRunsInto(out.back().name, token.name) &&
                     (length(out.back().name) >= 3 || !saysWhatKind(out.back().name))) ||
                    (endsInAPlantsPart(out.back().name) && endsInAPlantsPart(token.name)) ||
                    // 象牙硝 / 玳瑁屑: a name of three or more, then one that opens with a known
                    // drug of two or more.
                    (together == 0 && length(out.back().name) >= 3 && length(token.name) >= 3 &&
                     known(characters(token.name)[0] + characters(token.name)[1]) &&
                     !known(characters(out.back().name).back() + characters(token.name)[0]));
                // 肉桂 / 心: the part of the drug named at the line's end.
                const bool partOfIt =
                    length(token.name) == 1 &&
                    std::string_view("心皮仁叶根肉").find(token.name) != std::string_view::npos &&
                    known(joined);
                if (wordSplit || partOfIt || !apart) {
                    out.back().name = joined;
                    out.back().note = token.note;
                    continue;
                }
            }
            out.push_back({token.name, token.note});
        }
        openAtLineEnd = line.fillsItsColumn && !tokens.empty() && !tokens.back().noteOnly &&
                        tokens.back().note.empty() && !tokens.back().spaceAfter;
        previousFilled = line.fillsItsColumn;
    }
    // 白　茯苓, 葛　根: a name the edition spaced out, one character apart from the rest, where
    // the two make a known name.
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
        if (length(out[i].name) == 1 && out[i].note.empty() &&
            known(out[i].name + out[i + 1].name)) {
            out[i + 1].name = out[i].name + out[i + 1].name;
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
        }
    // 甘草(炙两)一: a figure the edition set after the note belongs to it, and is no drug.
    std::vector<Ingredient> items;
    for (Ingredient& item : out) {
        const bool figure =
            !items.empty() && item.note.empty() && length(item.name) <= 2 &&
            std::ranges::all_of(characters(item.name), [](const std::string& c) {
                return std::string_view("一二三四五六七八九十半").find(c) != std::string_view::npos;
            });
        if (figure)
            items.back().note += item.name;
        else
            items.push_back(std::move(item));
    }
    // 桃仁不拘多少螺粉炒却不用粉, 萝卜子一盏白水煎…: a known drug, its amount, and the steps
    // for it, written in the items' place without a note.
    constexpr int kLongestBareName = 6;
    for (Ingredient& item : items) {
        if (!item.note.empty() || length(item.name) <= kLongestBareName) continue;
        const std::vector<std::string> chars = characters(item.name);
        const std::string drug = knownNameAt(chars, 0, chars.size());
        const std::size_t after = characters(drug).size();
        if (drug.empty() || amountAt(chars, after).empty()) continue;
        item.note = textOf(chars, after);
        item.name = drug;
    }
    return splitRunTogether(std::move(items));
}

// 桂心麦门冬(去心各一两): names the book wrote without a space between them, each standing on
// its own in the books far more often than the run together (川皮肉豆蔻龙骨木香: four).
std::vector<std::string> FormulaParser::knownNamesIn(const std::string& run) const {
    const std::vector<std::string> chars = characters(run);
    for (std::size_t cut = 2; cut + 2 <= chars.size(); ++cut) {
        std::string first, second;
        for (std::size_t c = 0; c < chars.size(); ++c) (c < cut ? first : second) += chars[c];
        // 槐枝白皮 is the bark of 槐枝, 鸡肶胵黄皮 the lining of the gizzard: what names only a
        // part (白皮, 根皮, 黄皮) goes with what it is taken from.
        const bool onlyAPart = std::ranges::all_of(characters(second), [](const std::string& c) {
            return std::string_view("白黄根皮叶子仁花苗实茎膜").find(c) != std::string_view::npos;
        });
        // 五月五日蟾酥, 腊月猪脂: a date tells when the drug is taken, it is none of its own.
        const bool date = first.find("月") != std::string::npos && endsWithAny(first, {"日", "月"});
        if (onlyAPart || date || !known(first) || timesSeen(run) * 20 >= timesSeen(first)) continue;
        if (known(second) && timesSeen(run) * 20 < timesSeen(second)) return {first, second};
        std::vector<std::string> rest = knownNamesIn(second);
        if (!rest.empty()) {
            rest.insert(rest.begin(), first);
            return rest;
        }
    }
    return {};
}

// 马牙硝研甘草(锉), 乳香研: a step the edition wrote large after a drug is that drug's note.
bool FormulaParser::splitAtAStepWrittenLarge(const Ingredient& item,
                                             std::vector<Ingredient>& out) const {
    if (known(item.name)) return false;
    const std::vector<std::string> chars = characters(item.name);
    for (std::size_t at = 2; at < chars.size(); ++at) {
        if (!isAnyOf(chars, at, "研炒锉焙炙")) continue;
        const std::string first = textOf(chars, 0, at), second = textOf(chars, at + 1);
        if (!known(first) || (!second.empty() && !known(second))) continue;
        if (second.empty()) {
            out.push_back({first, chars[at] + item.note});
        } else {
            out.push_back({first, chars[at]});
            out.push_back({second, item.note});
        }
        return true;
    }
    return false;
}

std::vector<Ingredient> FormulaParser::splitRunTogether(std::vector<Ingredient> items) const {
    // Drugs whose names are made of two others' (龙脑薄荷 is a mint, not borneol and mint).
    constexpr std::string_view kWhole[] = {"龙脑薄荷", "大腹槟榔", "椿根白皮"};
    std::vector<Ingredient> out;
    for (Ingredient& item : items) {
        const bool whole =
            std::any_of(std::begin(kWhole), std::end(kWhole),
                        [&](std::string_view w) { return item.name.find(w) != std::string::npos; });
        const std::vector<std::string> names =
            whole ? std::vector<std::string>{} : knownNamesIn(item.name);
        if (names.empty() && !whole && splitAtAStepWrittenLarge(item, out)) continue;
        if (names.empty()) {
            out.push_back(std::move(item));
            continue;
        }
        for (std::size_t n = 0; n + 1 < names.size(); ++n) out.push_back({names[n], {}});
        out.push_back({names.back(), item.note});
    }
    return out;
}

void FormulaParser::parse(const Juan& juan, Layout layout, const Indents& indents,
                          std::vector<Formula>& formulas, std::vector<Rejection>& rejected) const {
    switch (layout) {
        case Layout::Siku:
            return parseSiku(juan, indents, formulas, rejected);
        case Layout::Paragraphs:
            return parseParagraphs(juan, formulas, rejected);
        case Layout::Clauses:
            return parseClauses(juan, indents, formulas, rejected);
    }
}

namespace {

// How the books send a reader to a formula given elsewhere.
constexpr const char* kElsewhere[] = {"方见", "方与前", "（见", "见本门", "见前",
                                      "见后", "方在",   "方载", "方出"};

}  // namespace

bool refersElsewhere(const Formula& formula) {
    std::string said = formula.indication;
    for (const std::string& note : formula.nameNotes) said += note;
    return std::any_of(std::begin(kElsewhere), std::end(kElsewhere),
                       [&](const char* words) { return said.find(words) != std::string::npos; });
}

namespace {

// A drug's name is short; a long run of words among the items is prose the rules misread.
constexpr int kLongestDrugName = 12;

}  // namespace

bool accept(Formula formula, const SourceLine& at, std::vector<Formula>& formulas,
            std::vector<Rejection>& rejected) {
    // The usage the layout found, before any step of it standing among the items joins it.
    const bool hasUsage = !formula.usage.empty() || formula.proseUsage || formula.usageNotGiven;
    separateSections(formula);
    const char* problem = namingProblem(formula.name);
    // 千金方　疗…, 崔氏方: headed by its source and given no name of its own anywhere.
    if (problem == nullptr && labelsWithoutNaming(formula.name)) problem = kUnnamed;
    if (formula.ingredients.empty() && refersElsewhere(formula)) problem = kCrossReference;
    if (problem == nullptr && !hasUsage) problem = "no usage paragraph beginning with 右 or 上";
    // Prose that names no drug and tells no step (服诸药记忌, a heading the rules took in) is no
    // formula's usage.
    constexpr int kShortestBareProse = 8;
    if (problem == nullptr && formula.ingredients.empty() && formula.verse.empty() &&
        (!formula.proseUsage || (length(formula.usage) < kShortestBareProse &&
                                 !startsWithAny(formula.usage, {"用", "以", "取"}))))
        problem = "no ingredients";
    if (problem == nullptr && !formula.proseUsage &&
        std::any_of(formula.ingredients.begin(), formula.ingredients.end(),
                    [](const Ingredient& i) { return length(i.name) > kLongestDrugName; }))
        problem = "prose among the ingredients";
    if (problem != nullptr) {
        rejected.push_back({problem, at.text, at.number});
        return false;
    }
    formulas.push_back(std::move(formula));
    return true;
}

}  // namespace remedies
