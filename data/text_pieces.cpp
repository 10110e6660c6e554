#include "text_pieces.h"

#include <algorithm>
#include <set>

#include "formula_parser.h"
#include "mandoku_text.h"

namespace remedies {
namespace {

// The end of a run of note groups that starts at `open`; adjacent groups are one note cut by a
// column break.
std::size_t endOfNotes(std::string_view text, std::size_t open) {
    // If no "(" stands at open, the result is open itself, an empty run. A group that is never
    // closed reaches to the end of the text, so the result never exceeds text.size() and callers
    // can use it as an offset.
    std::size_t end = open;
    while (end < text.size() && text[end] == '(') {
        const std::size_t close = text.find(')', end);
        end = close == std::string_view::npos ? text.size() : close + 1;
    }
    return end;
}

}  // namespace

bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view p) { return text.starts_with(p); });
}

bool isAnyOf(const std::vector<std::string>& chars, std::size_t at, std::string_view set) {
    return at < chars.size() && set.find(chars[at]) != std::string_view::npos;
}

std::string textOf(const std::vector<std::string>& chars, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t at = from; at < chars.size() && at < to; ++at) out += chars[at];
    return out;
}

bool endsWithAny(std::string_view text, std::initializer_list<std::string_view> suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [&](std::string_view s) { return text.ends_with(s); });
}

bool holdsAnyOf(std::string_view text, std::span<const std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return text.find(word) != text.npos; });
}

bool holdsAnyOf(std::string_view text, std::initializer_list<std::string_view> words) {
    return holdsAnyOf(text, std::span(words.begin(), words.size()));
}

// Counts characters, not bytes: 芍药方 gives 3, although it takes 9 bytes.
int length(std::string_view text) { return static_cast<int>(characters(text).size()); }

std::string withoutSpaces(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, kSpace.size()) == kSpace) {
            i += kSpace.size();
        } else if (text[i] == ' ') {
            ++i;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string proseOf(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('(', i);
        out += withoutSpaces(
            text.substr(i, open == std::string_view::npos ? std::string_view::npos : open - i));
        if (open == std::string_view::npos) break;
        // The whole run goes to noteText at once, so adjacent groups come out inside one pair of
        // full-width brackets. A note that is empty once its spaces are gone leaves no brackets
        // behind.
        const std::size_t end = endOfNotes(text, open);
        const std::string note = withoutSpaces(noteText(text.substr(open, end - open)));
        if (!note.empty()) out += "（" + note + "）";
        i = end;
    }
    return out;
}

bool endsLikeAFormulaName(std::string_view name) {
    static const std::set<std::string, std::less<>> kEndings = {
        "丸", "圆", "散", "汤", "饮", "丹", "膏", "煎", "子", "酒", "饼", "锭", "铤", "露",
        "粥", "茶", "浆", "剂", "煮", "汁", "末", "粉", "饵", "醴", "灰", "霜", "香", "丁",
        "法", "糕", "羹", "蜜", "油", "醋", "药", "雪", "方", "餻", "䴵", "匙"};  // 玉钥匙, 金锁匙
    const std::vector<std::string> chars = characters(name);
    return !chars.empty() && kEndings.count(chars.back()) > 0;
}

std::string formulaNameOf(const std::string& name) {
    if (!std::string_view(name).ends_with("方")) return name;
    std::string stem = name.substr(0, name.size() - std::string_view("方").size());
    // 桂枝加葛根汤主之方: the clause's words set before the 方 of the name line.
    if (stem.ends_with("主之") && endsLikeAFormulaName(stem.substr(0, stem.size() - 6)))
        stem.erase(stem.size() - std::string_view("主之").size());
    // 芍药方 is the formula of 芍药, not a formula called 芍药.
    return endsLikeAFormulaName(stem) && !stem.ends_with("方") && !stem.ends_with("药") ? stem
                                                                                        : name;
}

// Matches by prefix, so 上清 also covers 上清散. namingProblem uses this list twice: against its test
// for 治, 疗 and 主, and against its test for a leading 上.
bool isRealNameBeginningLikeAnIndication(std::string_view name) {
    // Each seen in the books as a formula's own name (上清散: what clears the upper burner).
    return startsWithAny(name, {"治中汤", "治中丸", "治中散", "疗急丸", "上清", "上丹", "上洞",
                                "上红散", "上气丸", "上气二物散", "上马丸", "上沸"});
}

bool labelsWithoutNaming(std::string_view name) {
    if (!name.ends_with("方")) return false;
    const std::vector<std::string> chars = characters(name.substr(0, name.size() - 3));
    const std::string stem(name.substr(0, name.size() - 3));
    static const std::set<std::string, std::less<>> kBooks = {
        "千金",     "千金翼", "千金要", "集验", "经验", "必效", "备急", "肘后", "圣惠",    "外台",
        "外台秘要", "海上",   "小品",   "范汪", "深师", "广济", "近效", "延年", "古今录验"};
    const bool ordinal = chars.size() == 2 && chars[0] == "第" &&
                         std::string_view("二三四五六七八九十").find(chars[1]) != std::string::npos;
    const bool person = (chars.size() == 2 || chars.size() == 3) && chars.back() == "氏";
    const bool immortal = chars.size() == 3 && stem.ends_with("真人");
    return kBooks.count(stem) > 0 || ordinal || person || immortal;
}

const char* namingProblem(const std::string& name) {
    if (name == "附方") return kNotAName;
    // 第二方 and 鲍氏又方 tell one formula of a row, not its name (香茸丸又方 is 香茸丸 again).
    const bool another =
        name.ends_with("又方") && !endsLikeAFormulaName(name.substr(0, name.size() - 6));
    if (another || (labelsWithoutNaming(name) && name.starts_with("第"))) return kUnnamed;
    // 沈遇明一方: somebody's other way of a formula above, no name of its own.
    if (name == "又" || name == "方" || startsWithAny(name, {"又方", "一方"}) ||
        name.ends_with("一方"))
        return kUnnamed;
    if (startsWithAny(name, {"治", "疗", "主"}) && !isRealNameBeginningLikeAnIndication(name))
        return kNamedByIndication;
    const int n = length(name);
    if (n < 2 || n > 16) return "name shorter than 2 or longer than 16 characters";
    // 者, 也, 当服 and the like, or a late 宜, belong to commentary that ends in a formula's name.
    static const char* const kCommentaryWords[] = {"者",   "也",   "次服", "当服", "兼服",
                                                   "服药", "可治", "专治", "主治", "宜服",
                                                   "名曰", "泻其", "见",   "同上", "此方"};
    const std::vector<std::string> chars = characters(name);
    const bool commentary =
        std::any_of(std::begin(kCommentaryWords), std::end(kCommentaryWords),
                    [&](const char* word) { return name.find(word) != std::string::npos; }) ||
        std::find(chars.begin() + std::min<std::size_t>(2, chars.size()), chars.end(), "宜") !=
            chars.end();
    // 卷柏丸 is a name; 卷三… is not.
    const bool namedAfterItsFirstWord =
        startsWithAny(name, {"卷柏", "卷帘"}) || isRealNameBeginningLikeAnIndication(name);
    if ((startsWithAny(name, {"右", "上", "凡", "又", "已上", "以上", "卷", "□"}) &&
         !namedAfterItsFirstWord) ||
        commentary || !endsLikeAFormulaName(name) || name.find("□") != std::string::npos)
        return kNotAName;
    return nullptr;
}

NameLine splitNameLine(const std::string& text) {
    NameLine out;
    std::size_t i = 0;
    while (i < text.size() && text[i] != '(' && text.compare(i, kSpace.size(), kSpace) != 0) ++i;
    out.name = text.substr(0, i);
    while (i < text.size() && text[i] == '(') {
        // Groups that touch are read as one note, while groups with a kSpace between them become
        // separate entries, since the loop skips the space and starts a new run.
        const std::size_t end = endOfNotes(text, i);
        const std::string note = withoutSpaces(noteText(text.substr(i, end - i)));
        if (!note.empty()) out.notes.push_back(note);
        i = end;
        while (text.compare(i, kSpace.size(), kSpace) == 0) i += kSpace.size();
    }
    while (text.compare(i, kSpace.size(), kSpace) == 0) i += kSpace.size();
    out.rest = text.substr(i);
    return out;
}

// 某某圆治… : the name runs to its first formula word (丸, 散, 汤…; 煎丸, 饮子 and the like
// taken whole), then come its notes and what it treats.
NameLine splitAtIndication(const std::string& text) {
    static const std::set<std::string> kFormulaWords = {"丸", "圆", "散", "汤", "丹", "饮", "煎",
                                                        "膏", "饼", "铤", "锭", "雪", "粉"};
    const std::vector<std::string> chars = characters(text);
    for (std::size_t i = 1; i < chars.size() && i < 16; ++i) {
        if (chars[i] == "(" || chars[i] == "　") break;
        if (!kFormulaWords.count(chars[i])) continue;
        // 煎丸 and 饮子 are one word; 温脾散散寒湿 is 温脾散, then what it does.
        while (i + 1 < chars.size() &&
               ((kFormulaWords.count(chars[i + 1]) && chars[i + 1] != chars[i]) ||
                chars[i + 1] == "子"))
            ++i;
        // 红雪通中散治…: a formula word inside the name, the name's own end a few words on, right
        // before what it treats.
        constexpr std::size_t kFurthestEnd = 4;
        const auto treats = [&](std::size_t at) {
            return at < chars.size() && (chars[at] == "治" || chars[at] == "疗");
        };
        for (std::size_t end = i + 2;
             !treats(i + 1) && end <= i + kFurthestEnd && end + 1 < chars.size(); ++end)
            if (kFormulaWords.count(chars[end]) && treats(end + 1)) i = end;
        std::size_t bytes = 0;
        for (std::size_t j = 0; j <= i; ++j) bytes += chars[j].size();
        const std::string after = text.substr(bytes);
        if (!after.starts_with("(")) return {text.substr(0, bytes), {}, after};
        NameLine line = splitNameLine(after);  // the notes right after the name, then the rest
        line.name = text.substr(0, bytes);
        return line;
    }
    return splitNameLine(text);
}

std::string indicationOf(std::string text) {
    // 专治…, 用治…, 能治…: the book's verb with a word before it is still its verb.
    for (std::string_view word : {"主治", "专治", "用治", "能治", "善治", "通治", "兼治", "并治",
                                  "又治", "亦治", "专疗", "治", "疗", "主"}) {
        if (std::string_view(text).starts_with(word)) return text.substr(word.size());
    }
    return text;
}

std::vector<Token> tokensOf(const std::string& text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (text.compare(i, kSpace.size(), kSpace) == 0) {
            // The space is recorded on the token before it; spaces ahead of the first token leave
            // no trace.
            if (!tokens.empty()) tokens.back().spaceAfter = true;
            i += kSpace.size();
        }
        if (i >= text.size()) break;
        Token token;
        const std::size_t start = i;
        while (i < text.size() && text[i] != '(' && text.compare(i, kSpace.size(), kSpace) != 0)
            ++i;
        token.name = text.substr(start, i - start);
        // No name was read, so the token began directly at a bracket. Each round consumes either a
        // name or a note run, which is what lets the loop end.
        token.noteOnly = token.name.empty();
        const std::size_t notes = i;
        i = endOfNotes(text, i);
        token.note = withoutSpaces(noteText(text.substr(notes, i - notes)));
        tokens.push_back(std::move(token));
    }
    return tokens;
}

bool readsAsProse(std::string_view text) {
    constexpr std::string_view kUsageWords[] = {"服", "为末", "末之", "敷", "涂", "贴", "煎", "研"};
    // 用犬胆汁注目中, 捣枸杞子汁点眼: prose that opens with its first step may put the drug on
    // or in the body without taking it.
    constexpr std::string_view kApplyingWords[] = {"注", "点", "洗", "塞", "搽", "掺", "滴",
                                                   "食", "饮", "含", "嚼", "吹", "搐"};
    const bool opensWithAStep = startsWithAny(text, {"用", "以", "取", "捣", "将"});
    // 用蜡一钱以清酒二盏煎…之效(一方用蜡如鸡子大): a note after a step of the prose.
    const std::size_t note = text.find('(');
    const bool notesAfterItsSteps =
        note != std::string_view::npos && opensWithAStep && readsAsProse(text.substr(0, note));
    return text.find(kSpace) == std::string_view::npos &&
           (note == std::string_view::npos || notesAfterItsSteps) &&
           (holdsAnyOf(text, kUsageWords) || (opensWithAStep && holdsAnyOf(text, kApplyingWords)));
}

bool countedUsage(std::string_view text) {
    for (std::string_view lead : {"右", "上", "已上", "以上"}) {
        if (!text.starts_with(lead)) continue;
        const std::vector<std::string> chars = characters(text.substr(lead.size()));
        std::size_t n = 0;
        while (n < chars.size() &&
               std::string_view("一二三四五六七八九十百").find(chars[n]) != std::string_view::npos)
            ++n;
        // At least one numeral must stand between the lead and 味: 右十二味 gives n = 2 and passes,
        // while 右味 fails.
        if (n > 0 && n < chars.size() && chars[n] == "味") return true;
    }
    return false;
}

// lines must hold at least one entry, since the first is read without a check.
void readNameAndIndication(const std::vector<std::string>& lines, Formula& formula) {
    NameLine nameLine = splitNameLine(lines.front());
    const auto mentions = [&](const char* word) {
        // Searching from byte 1 ignores a word at the very start, so a name that begins with 治 is
        // not cut for that reason alone.
        return nameLine.name.find(word, 1) != std::string::npos;
    };
    if (length(nameLine.name) > 3 && (mentions("治") || mentions("疗") || mentions("主"))) {
        // 某某汤治… with no space between: the name ends at its formula word.
        NameLine split = splitAtIndication(nameLine.name);
        // 平胃散治脾 is cut into 平胃散 and 治脾, and the second part goes in front of what already followed
        // the name. With nothing left over, the name stays whole.
        if (!split.rest.empty()) {
            nameLine.rest = split.rest + nameLine.rest;
            if (nameLine.notes.empty()) nameLine.notes = split.notes;
            nameLine.name = split.name;
        }
    }
    std::string indication = nameLine.rest;
    // The lines are joined before proseOf runs, so note groups that touch across a line end are
    // read as one note.
    for (std::size_t l = 1; l < lines.size(); ++l) indication += lines[l];
    formula.name = formulaNameOf(nameLine.name);
    // 又茱萸丸, 又方宣脑散: the book's "another (formula)" before one of its own name; 又喉闭方
    // stays unnamed.
    if (formula.name.starts_with("又")) {
        const std::string_view other = formula.name.starts_with("又方") ? "又方" : "又";
        const std::string named = formula.name.substr(other.size());
        const std::vector<std::string> chars = characters(named);
        // 又茱萸丸 leaves 茱萸丸, which has three characters and a listed ending, so it becomes the name.
        // 喉闭方 fails because 方 is not among these endings.
        if (chars.size() >= 3 && namingProblem(named) == nullptr &&
            std::string_view("丸散汤圆丹膏饮煎").find(chars.back()) != std::string_view::npos)
            formula.name = named;
    }
    formula.nameNotes = nameLine.notes;
    // proseOf runs first because it removes spaces, which could otherwise hide a leading 治 from
    // indicationOf.
    formula.indication = indicationOf(proseOf(indication));
}

}  // namespace remedies
