// What a formula's paragraphs say besides its name, items and usage, each told where it belongs:
// the book's changes, its commentary and praise, more that it treats, the rules of taking it.
#include "formula_sections.h"

#include <algorithm>
#include <span>

#include "text_pieces.h"
#include "utf8_text.h"

namespace remedies {
namespace {

// 有痰加半夏, 若渴加栝楼: a change for a sign set among the items.
bool addsForASign(const std::string& name) {
    const std::vector<std::string> text = characters(name);
    constexpr std::size_t kLongestSign = 4;
    if (text.size() < 3 || (text[0] != "有" && text[0] != "若")) return false;
    for (std::size_t at = 2; at < text.size() && at <= kLongestSign; ++at)
        if (text[at] == "加" && at + 1 < text.size()) return true;
    return false;
}

// How many bytes of 已上四味各三两… tell the dose of the group: 已上, its count of drugs, and 各
// with its amount; none where no 各 follows.
std::size_t groupDoseLength(const std::string& step) {
    const std::vector<std::string> text = characters(step);
    constexpr std::string_view kFigures = "一二三四五六七八九十百千半";
    constexpr std::string_view kUnits = "两钱分斤升合铢枚个片字";
    std::size_t at = 2;  // 已上
    while (at < text.size() && kFigures.find(text[at]) != std::string_view::npos) ++at;
    if (at < text.size() && text[at] == "味") ++at;
    if (at >= text.size() || text[at] != "各") return 0;
    std::size_t end = ++at;
    while (end < text.size() && (kFigures.find(text[end]) != std::string_view::npos ||
                                 kUnits.find(text[end]) != std::string_view::npos))
        ++end;
    if (end == at) return 0;
    std::size_t bytes = 0;
    for (std::size_t c = 0; c < end; ++c) bytes += text[c].size();
    return bytes;
}

// The book's words among the items: a change (一方…, 加…) goes to its own section, a step of the
// usage between groups of items (已上…) to the usage, in the order they stand.
void separateItems(Formula& formula) {
    std::vector<Ingredient> drugs;
    std::string steps;
    for (Ingredient& item : formula.ingredients) {
        // (去皮…各四两已上七味俱用新油单盖…烧三昼夜…): a long step of the usage told in the
        // last item's note of a group; the dose before it stays the item's. (一两已上者: one of
        // a liang or more.)
        constexpr int kLongestDoseAfterAStep = 16;
        for (std::string_view step : {"已上", "以上"})
            if (const std::size_t at = item.note.find(step);
                at != std::string::npos &&
                length(std::string_view(item.note).substr(at)) > kLongestDoseAfterAStep &&
                item.note.compare(at + step.size(), std::string_view("者").size(), "者") != 0) {
                // 已上四味各三两捣碎…: the group's dose is the item's note, the rest the usage.
                const std::size_t dose = at + groupDoseLength(item.note.substr(at));
                steps += item.note.substr(dose);
                item.note.erase(dose);
            }
        const std::string written =
            item.note.empty() ? item.name : item.name + "（" + item.note + "）";
        if (item.name.starts_with("又方") && item.name.find("见") != std::string::npos) {
            continue;  // 又方见后: the book points to the next formula; it is no part of this one
        } else if ((startsWithAny(item.name, {"一方", "又方", "加", "如"}) &&
                    !startsWithAny(item.name, {"加皮"})) ||
                   addsForASign(item.name)) {
            formula.modifications.push_back(written);
        } else if (startsWithAny(item.name, {"已上", "以上"})) {
            steps += written;
        } else {
            drugs.push_back(std::move(item));
        }
    }
    formula.ingredients = std::move(drugs);
    if (!steps.empty()) formula.usage = steps + formula.usage;
}

// Where in a text, outside its notes, one of a few openings first stands.
struct Opening {
    std::vector<std::string> chars;
    std::vector<std::size_t> offset;  // where each character begins in the text
    std::size_t at = 0;               // chars.size() where none stands
    std::string_view which;
};

// Whether an opening found at a place of the text opens there (一方寸匕 is a measure, not 一方…).
using OpensHere = bool (*)(const Opening& found, std::string_view opening);

Opening firstOpening(const std::string& text, std::span<const std::string_view> openings,
                     std::size_t from, OpensHere opensHere = nullptr) {
    Opening found{characters(text), {0}, 0, {}};
    for (const std::string& c : found.chars) found.offset.push_back(found.offset.back() + c.size());
    int openNotes = 0;
    for (found.at = 0; found.at < found.chars.size(); ++found.at) {
        openNotes += found.chars[found.at] == "（" ? 1 : found.chars[found.at] == "）" ? -1 : 0;
        if (found.at < from || openNotes > 0) continue;
        for (std::string_view opening : openings)
            if (text.compare(found.offset[found.at], opening.size(), opening) == 0 &&
                (opensHere == nullptr || opensHere(found, opening))) {
                found.which = opening;
                return found;
            }
    }
    return found;
}

// 泻肝散, 牛黄清心丸: another formula by name from `from` on, not 之 or 此 and not the words
// 思饮食, 温中散逐寒 or a drink it is taken with (麻仁杏仁煎汤下, 米饮).
bool namesAFormulaAt(const Opening& found, std::size_t from) {
    constexpr std::size_t kLongestName = 8;
    for (std::size_t at = from + 1; at < found.chars.size() && at <= from + kLongestName; ++at)
        if (isAnyOf(found.chars, at, "散汤丸丹饮膏煎"))
            return !isAnyOf(found.chars, from, "此之") &&
                   !(found.chars[at] == "饮" && at == from + 1) &&  // 停饮 is a sign, 缩脾饮 not
                   !(found.chars[at] == "饮" && isAnyOf(found.chars, at + 1, "食")) &&
                   !(found.chars[at] == "散" && isAnyOf(found.chars, at + 1, "寒风热邪毒结气滞")) &&
                   !isAnyOf(found.chars, at - 1, "煎米盐枣姜酒茶") &&
                   !(found.chars[at] == "煎" && isAnyOf(found.chars, at + 1, "汤服下"));
    return false;
}

// What the book says after a formula's usage and is no step of it: a case it tells (昔有妇人…,
// 顷年…, 予尝…), another way of making it (一方无茯苓…, 一本有半夏…, 一法为细末…) and what other
// books print of it (千金翼名更生散…, 外台云…, 朱氏集验方用…).
constexpr std::string_view kOtherWays[] = {"又一方", "又方",   "一方", "又一本",
                                           "一本",   "又一法", "一法"};
constexpr std::string_view kOtherBooks[] = {
    "千金翼", "千金方",   "千金",     "外台秘要", "外台",       "局方",     "肘后方", "肘后",
    "圣惠方", "圣惠",     "圣济总录", "圣济",     "朱氏集验方", "集验方",   "经验方", "易简方",
    "三因方", "古今录验", "延年方",   "必效方",   "广济",       "胡洽",     "苏恭",   "深师",
    "范汪",   "小品",     "崔氏",     "姚氏",     "张文仲",     "删繁",     "近效",   "活人书",
    "张仲景", "仲景",     "本草",     "金匮方",   "金匮",       "本事方",   "济生方", "百一选方",
    "和剂方", "直指方",   "简易方",   "日华子",   "药性论",     "子母秘录", "传信方", "病源"};
constexpr std::string_view kCases[] = {
    "昔",   "曾有",       "顷年",   "予家",   "予尝",     "予得",   "予族",   "予在",   "予常",
    "予作", "予亲",       "予友",   "予曾",   "予每",     "余尝",   "余常",   "仆常",   "有一人",
    "尝治", "世医",       "有妇人", "有一妇", "有人患此", "有人年", "有人病", "有人患", "国初",
    "○",    "有一",       "许学士", "吾尝",   "吾家",     "吾曾",   "夫",     "大抵",   "大凡",
    "又宜", "陈无择评曰", "评曰",   "议曰",   "盖欲",     "盖此",   "盖其",   "盖因"};
// …未愈更服葶苈丸, …有痰兼服青州白丸子, …仍服顺气散即通: advice on taking another formula.
constexpr std::string_view kAdviceOnAnother[] = {"仍服", "但服", "次服", "兼服",
                                                 "更服", "却服", "仍用"};

// A name right from `from` on, no dose (更服一丸) or condition (次服如…) before its last word.
bool namesAnotherFormulaAt(const Opening& found, std::size_t from) {
    constexpr std::size_t kLongestName = 8;
    for (std::size_t at = from; at < found.chars.size() && at <= from + kLongestName; ++at) {
        if (isAnyOf(found.chars, at, "一二三四五六七八九十百半如若或每日服下用为煎")) return false;
        // …更服诸有痰饮者: 痰饮 is a sign.
        if (found.chars[at] == "饮" && isAnyOf(found.chars, at - 1, "痰停留宿水溢悬支"))
            return false;
        if (isAnyOf(found.chars, at, "散汤丸丹饮膏"))
            return at >= from + 2 && namesAFormulaAt(found, from);
    }
    return false;
}
// The book speaking of the formula (此药性温…, 此方有五味子…, 此良方最为稳善…), not telling it.
constexpr std::string_view kPraise[] = {"此良方", "此药", "此方", "此汤", "此丸", "此散"};

// The words that tell how a formula is taken or put on.
constexpr std::string_view kTakings[] = {"服", "下", "涂", "傅", "敷", "贴", "搽", "擦", "掺",
                                         "噙", "含", "吹", "点", "洗", "塞", "纳", "搐", "摩",
                                         "嚼", "咽", "灌", "熨", "浴", "沐", "食", "饮"};

// Who must not take it: …孕妇不可服, …泄泻者勿服.
constexpr std::string_view kForbidden[] = {"不可服", "勿服", "不宜服", "不可用", "莫服"};

bool isOneOf(std::string_view opening, std::span<const std::string_view> list) {
    return std::find(list.begin(), list.end(), opening) != list.end();
}

// The dose for those who take less or more (…小儿服者取三分之一…).
constexpr std::string_view kDoseSteps[] = {"小儿服", "小儿每服", "老人服", "大人服"};

// 此药性温…, 此方屡试…: the book praising the formula, not the formula taken (服此药…).
bool praisesHere(const Opening& found, std::string_view opening) {
    // …日进三服此药性温: 服 counts the doses there.
    const bool afterDoses = found.at >= 2 && found.chars[found.at - 1] == "服" &&
                            isAnyOf(found.chars, found.at - 2, "二三四五六七八九十数");
    // …此方取楮叶复取实者何也盖…: the book asking why it is made so.
    constexpr std::size_t kLongestQuestion = 16;
    if (holdsAnyOf(textOf(found.chars, found.at, found.at + kLongestQuestion), {"何也", "何哉"}))
        return true;
    return (afterDoses || !isAnyOf(found.chars, found.at - 1,
                                   "服吃收授货制传进调将得以依如按照仿入若与同为合后用见")) &&
           isAnyOf(found.chars, found.at + static_cast<std::size_t>(length(opening)),
                   "性治无大最能极神功暖补通分升退除比稳的养专疗乃甚屡有非虽善妙多尤之");
}

bool tellsAStepAfter(const Opening& found) {
    return holdsAnyOf(textOf(found.chars, found.at), kDoseSteps);
}

// …每日三五服孙运使云…, …同甘露散服信效方云…: a person or a book quoted after a step's end.
bool citesHere(const Opening& found) {
    constexpr std::size_t kLongestSource = 6;
    if (!isAnyOf(found.chars, found.at - 1, "服下之度愈瘥止")) return false;
    for (std::size_t at = found.at; at < found.chars.size() && at <= found.at + kLongestSource;
         ++at) {
        if (found.chars[at] == "云")
            return at >= found.at + 2 && isAnyOf(found.chars, at - 1, "方氏使士生翁公君录论经");
        // A dose, a note, a step or the end of a sentence: no name of a source.
        if (isAnyOf(
                found.chars, at,
                "（）服下煎煮用以加如若有便即又也之者则矣效愈瘥度止立大一二三四五六七八九十百半"))
            return false;
    }
    return false;
}

constexpr std::string_view kTakenWithADrink[] = {"汤下", "汤调", "汤送", "汤化",
                                                 "汤吞", "酒下", "酒调"};

bool afterwordOpensHere(const Opening& found, std::string_view opening) {
    if (opening.empty()) return citesHere(found);
    const std::size_t next = found.at + static_cast<std::size_t>(length(opening));
    const bool readsOn = found.at > 0 && isAnyOf(found.chars, found.at - 1,
                                                 "依如按照仿入若与同为合后此第其每成作用");
    if (isOneOf(opening, kOtherWays))
        // 服一方寸匕, 合为一方, 此后一方: a measure or a formula spoken of, no other way;
        // 一方作太阴 reads one word otherwise and the usage goes on, where 一方作散 makes it
        // another way.
        return !readsOn && !isAnyOf(found.chars, next, "寸") &&
               (!isAnyOf(found.chars, next, "作") ||
                isAnyOf(found.chars, next + 1, "丸散末汤膏饼煎")) &&
               (!opening.ends_with("本") || isAnyOf(found.chars, next, "有无作云用不加"));
    if (isOneOf(opening, kOtherBooks)) {
        // 千金翼深师同…: books named together.
        const std::string after = textOf(found.chars, next, next + 5);
        // …及局方中川芎丸皆可用也: the book named inside the usage's own sentence. 仲景 is named
        // all through the book's discourse (…仲景以桂枝对之): his word only after a step's end.
        const bool afterAStep = isAnyOf(found.chars, found.at - 1, "服下之度愈瘥止效验佳良妙");
        if (opening.ends_with("仲景") && !afterAStep) return false;
        return !readsOn && !isAnyOf(found.chars, found.at - 1, "及或并张非出宜") &&
               (isAnyOf(found.chars, next, "云名有无用作加同不治以方本翼中单谓曰论") ||
                std::any_of(std::begin(kOtherBooks), std::end(kOtherBooks),
                            [&](std::string_view book) { return after.starts_with(book); }));
    }
    // …服此药随身, 得此方: the formula taken or got, and the story may go on. With its praise
    // (此药性温…) the book speaks of it, and of where the formula came from after a step's end
    // (…温服此方得自一品之家…); 此药 there may still tell how it is given (…凡下此药周岁十四丸).
    // …此汤无毒但除热下气安病人小儿服者取三分之一…: praise, but the usage goes on in it.
    if (isOneOf(opening, kPraise) && tellsAStepAfter(found)) return false;
    if (isOneOf(opening, kPraise))
        return !readsOn && (praisesHere(found, opening) ||
                            (opening.ends_with("方") && next < found.chars.size() &&
                             !isAnyOf(found.chars, found.at - 1, "服吃收授货制传进调将得以") &&
                             isAnyOf(found.chars, found.at - 1, "服下之度效愈瘥妙良验佳")));
    // …时时傅之大凡此疾…: the book's discourse after a step's end; …如小豆大凡每服… is none.
    if (opening == "大凡") return isAnyOf(found.chars, found.at - 1, "服下之度效愈瘥止妙良验佳");
    // …酒调下夫三焦属精腑…: the book's discourse after a step's end; 有娠止夫不在: a husband.
    if (opening == "夫")
        return isAnyOf(found.chars, found.at - 1, "服下之度效愈瘥止妙良验佳") &&
               !isAnyOf(found.chars, next, "人不在妇妻");
    // …陈皮汤吞下又宜牛黄清心丸: advice on another formula; 又宜食兔肉 is this one's.
    // 又宜研琥珀麝香灯心汤下 is another drink to take it with.
    if (isOneOf(opening, kAdviceOnAnother))
        return namesAnotherFormulaAt(found, next) &&
               !holdsAnyOf(textOf(found.chars, next, next + 12), kTakenWithADrink);
    if (opening == "又宜")
        return namesAFormulaAt(found, next) &&
               !holdsAnyOf(textOf(found.chars, next, next + 12), kTakenWithADrink);
    // 有一贵人…, 有一妇人…: a case; 有一方…, 有一二… and 每丸有一小穴 are not.
    if (opening == "有一") return isAnyOf(found.chars, next, "人贵士男女妇老僧道官家兵卒医");
    // ○ before a case or another book's word: ○此…, ○风科集验方许学士云…
    if (opening == "○") {
        constexpr std::size_t kLongestCitation = 12;
        // ○此…, ○疑非仲景意, ○夫脚气之疾…, ○既云…: the book's or an editor's word.
        if (isAnyOf(found.chars, next, "此疑夫既")) return true;
        for (std::size_t at = next + 2; at < found.chars.size() && at <= next + kLongestCitation;
             ++at)
            if (found.chars[at] == "云") return true;
        return false;
    }
    return true;
}

// The text from a heavenly stem and earthly branch (戊子年予在新安…): the year a case was told of.
std::size_t yearBefore(const std::vector<std::string>& text, std::size_t at) {
    // …庚戌年避地维扬界有一家病伤寒…: the year may open the sentence a little before.
    constexpr std::size_t kLongestLead = 10;
    for (std::size_t year = at; year >= 3 && at - year <= kLongestLead; --year)
        if (isAnyOf(text, year - 1, "年中岁春夏秋冬") &&
            isAnyOf(text, year - 3, "甲乙丙丁戊己庚辛壬癸") &&
            isAnyOf(text, year - 2, "子丑寅卯辰巳午未申酉戌亥"))
            return year - 3;
    return at;
}

// What to avoid while taking it, told last after a change (…一本无旋复花干姜忌羊肉饧…), is the
// formula's own.
void keepAvoidanceInUsage(std::string& told, Formula& formula) {
    constexpr int kLongestAvoidance = 30;
    const std::size_t avoid = told.rfind("忌");
    // …深师方云忌生冷…: what another book says to avoid is its word.
    const auto citing = [&] {
        const std::string_view before = std::string_view(told).substr(0, avoid);
        return before.ends_with("云") || before.ends_with("曰");
    };
    // 一方忌生葱猪肉冷水: the other way is what to avoid, and stays whole.
    const bool onlyAnOpening =
        avoid != std::string::npos && isOneOf(std::string_view(told).substr(0, avoid), kOtherWays);
    if (avoid != std::string::npos && avoid > 0 && !citing() && !onlyAnOpening &&
        length(std::string_view(told).substr(avoid)) <= kLongestAvoidance &&
        told.find("）", avoid) == std::string::npos) {
        std::string avoidance = told.substr(avoid);
        told.erase(avoid);
        // …忌羊血芜荑一方有天门冬二斤无紫苏子: another way of making it, told after.
        const Opening other = firstOpening(avoidance, kOtherWays, 2, afterwordOpensHere);
        if (other.at < other.chars.size()) {
            formula.modifications.push_back(avoidance.substr(other.offset[other.at]));
            avoidance.erase(other.offset[other.at]);
        }
        formula.usage += avoidance;
    }
}

bool tellsHowTaken(std::string_view text) { return holdsAnyOf(text, kTakings); }

void separateUsageAfterword(Formula& formula) {
    std::vector<std::string_view> openings;
    for (std::span<const std::string_view> list :
         {std::span<const std::string_view>(kOtherWays),
          std::span<const std::string_view>(kOtherBooks), std::span<const std::string_view>(kCases),
          std::span<const std::string_view>(kPraise),
          std::span<const std::string_view>(kAdviceOnAnother)})
        openings.insert(openings.end(), list.begin(), list.end());
    openings.push_back("");  // any place: a citation of someone (…服孙运使云…, …下信效方云…)
    constexpr std::size_t kShortestUsage = 6;
    const Opening found = firstOpening(formula.usage, openings, kShortestUsage, afterwordOpensHere);
    const std::vector<std::string>& text = found.chars;
    std::size_t at = found.at;
    if (at == text.size()) return;
    // A note on one drug of a usage that has not yet told how the formula is taken (…入后药一本云
    // 用椽头沙合右同为细末…每服一丸) stands inside it.
    const std::string_view toldSoFar(formula.usage.data(), found.offset[at]);
    const bool otherWay = isOneOf(found.which, kOtherWays);
    if (otherWay && !tellsHowTaken(toldSoFar)) return;
    if (!otherWay) {
        // Back over a citation: to its ○, or to the end of the sentence before its 云.
        constexpr std::size_t kLongestCitation = 10;
        if (text[at - 1] == "云") {
            std::size_t from = at - 1;
            while (from > kShortestUsage && at - from < kLongestCitation && text[from - 1] != "○" &&
                   std::string_view("服下之效瘥愈止").find(text[from - 1]) ==
                       std::string_view::npos)
                --from;
            if (at - from < kLongestCitation) at = from;
        }
        at = yearBefore(text, at);
        // …热服许元林先生乙卯年…: back over the one who tells the case, to the step's end.
        constexpr std::size_t kLongestTeller = 7;
        if (at >= 2 && endsWithAny(textOf(text, at - 2, at), {"先生", "居士", "道人", "处士"}))
            for (std::size_t from = at - 2; from > 1 && at - from <= kLongestTeller; --from)
                if (isAnyOf(text, from - 1, "服下之度")) {
                    at = from;
                    break;
                }
        // …服未愈更服葶苈丸: back over the sign the advice is for, to the step's end.
        constexpr std::size_t kLongestSign = 4;
        if (isOneOf(found.which, kAdviceOnAnother))
            for (std::size_t from = at; from > 1 && at - from < kLongestSign &&
                                        !isAnyOf(text, from - 1, "一二三四五六七八九十半丸钱匕");
                 --from)
                if (isAnyOf(text, from - 1, "服下之度")) {
                    at = from;
                    break;
                }
        if (isOneOf(found.which, kOtherBooks) && isAnyOf(text, at - 1, "又按"))
            --at;  // 又千金方…, 按圣惠方云…
    }
    if (text[at - 1] == "○") --at;
    std::string told = formula.usage.substr(found.offset[at]);
    formula.usage.erase(found.offset[at]);
    if (told.starts_with("○")) told.erase(0, std::string_view("○").size());
    // …此方通畅壅秘服之尤良忌如常法: what to avoid stays the usage's after praise too.
    if (otherWay || isOneOf(found.which, kOtherBooks) || isOneOf(found.which, kPraise))
        keepAvoidanceInUsage(told, formula);
    // …下此药专能治妇人血积血滞: more that it treats.
    if (isOneOf(found.which, kPraise) && !formula.indication.empty() && !tellsHowTaken(told)) {
        std::string_view said = std::string_view(told).substr(found.which.size());
        while (!said.empty() && startsWithAny(said, {"专", "能", "兼", "又", "亦", "并"}))
            said.remove_prefix(std::string_view("专").size());
        if (startsWithAny(said, {"治", "疗", "主"})) {
            formula.indication += told;
            return;
        }
    }
    // …含之　又方: the heading of the entry that follows, no other way of this one.
    if (otherWay && (told == "又方" || told == "一方")) return;
    if (otherWay) {
        // 一方无附子用蒲黄夫妊娠谓之重身…: the book goes on from the other way to its discourse.
        std::vector<std::string_view> discourse(std::begin(kCases), std::end(kCases));
        discourse.insert(discourse.end(), std::begin(kPraise), std::end(kPraise));
        constexpr std::size_t kShortestOtherWay = 4;
        const Opening after = firstOpening(told, discourse, kShortestOtherWay, afterwordOpensHere);
        if (after.at < after.chars.size()) {
            formula.commentary = told.substr(after.offset[after.at]) + formula.commentary;
            told.erase(after.offset[after.at]);
        }
        // …一方无犀角量大小加减: the dose for the patient's size stays the usage's close.
        constexpr int kLongestDoseRule = 8;
        if (const std::size_t dose = told.rfind("量");
            dose != std::string::npos && dose > 0 && told.ends_with("加减") &&
            length(told.substr(dose)) <= kLongestDoseRule) {
            formula.usage += told.substr(dose);
            told.erase(dose);
        }
        formula.modifications.push_back(std::move(told));
    } else {
        formula.commentary = told + formula.commentary;
    }
}

// The last character of a sign a change is told for (痰盛者加…, 恶风加…, 渴加…), or the season
// (…春倍防风羌活夏倍黄芩…).
constexpr std::string_view kSignEnds =
    "者热寒痛嗽呕吐渴泻痢汗虚实甚多冷闭秘风疟强肿满胀喘悸烦逆咳衄弱极春夏秋冬人";

// What the book says of an addition it recommends (加人参尤妙, 加木香亦可).
constexpr std::string_view kPraisedAdditions[] = {"尤妙", "亦可", "亦佳", "更妙", "亦妙",
                                                  "尤佳", "亦得", "尤良", "更佳"};

// The changes told at the end of a usage that has said how the formula is taken (…温服如腹痛加续断
// 二两, 若寒加附子一枚渴加栝楼一两): what the book adds for a sign, no step for every patient. A
// step of the usage after it (…如有痰加生姜同煎至七分去滓温服) keeps it in the usage.
void separateConditionalChanges(Formula& formula, std::size_t insertAt) {
    // "": a sign told bare after a step of the usage (…食后服肝热加淡竹叶肺热加大黄).
    // 或加…, 或少加木香亦可: a change the book leaves to the reader.
    constexpr std::string_view kIfs[] = {"如", "若", "", "或少加", "或更加", "或加"};
    constexpr std::string_view kUsageSteps[] = {
        "去滓",   "去渣",   "去查", "温服", "热服", "冷服", "空心",   "食前",   "食后", "每服",
        "不拘时", "不计时", "临卧", "日三", "日二", "顿服", "分二服", "分三服", "再服"};
    constexpr std::size_t kShortestUsage = 6;
    constexpr std::size_t kLongestSign = 14;
    const auto changesForASign = [](const Opening& found, std::string_view opening) {
        const std::vector<std::string>& text = found.chars;
        // 加 a drug, 倍 one (有热者倍白薇: twice its amount) or 减 one (热多减吴茱萸半两).
        const auto addsADrug = [&](std::size_t at) {
            return (text[at] == "加" && !isAnyOf(text, at + 1, "至减水热温之丸粒服药") &&
                    !isAnyOf(text, at - 1, "不")) ||
                   (text[at] == "倍" && at + 1 < text.size() &&
                    !isAnyOf(text, at + 1, "一二三四五六七八九十之服")) ||
                   (text[at] == "减" && at + 2 < text.size() && !isAnyOf(text, at - 1, "加增") &&
                    !isAnyOf(text, at + 1, "一二三四五六七八九十半之服少去食丸粒药至则即数"));
        };
        // How many changes for a sign (渴加…, 痰盛者加…) stand from `from` up to `to`.
        const auto changesForSignsIn = [&](std::size_t from, std::size_t to) {
            int changes = 0;
            for (std::size_t at = from; at < std::min(to, text.size()); ++at)
                if (addsADrug(at) && isAnyOf(text, at - 1, kSignEnds)) ++changes;
            return changes;
        };
        if (opening.starts_with("或")) return addsADrug(found.at + characters(opening).size() - 1);
        if (opening.empty()) {
            constexpr std::size_t kLongestBareSign = 6;
            // …服肝热加: after a step's end (not 下血, 下痢: a sign), not inside a sign told with
            // 若 (若妊娠胎动不安下血不止者加艾…).
            constexpr std::size_t kLongestOpenSign = 16;
            // …每服二钱水煎肿热甚加: the dose goes on; …服之立效腮项肿痛加: so does the step.
            // …温服日三患冷加: the doses a day end the step, where 日三服, 日三夜一 go on.
            const bool afterTheDoses = found.at >= 2 && text[found.at - 2] == "日" &&
                                       isAnyOf(text, found.at - 1, "二三再") &&
                                       !isAnyOf(text, found.at, "服夜下○");
            // …不拘时候腹痛加当归: when to take it ends the step too.
            const bool afterWhen = found.at >= 2 &&
                                   text[found.at - 2] + text[found.at - 1] == "时候" &&
                                   !isAnyOf(text, found.at, "服");
            // …空心食前虚衰妇人加干姜: before or after a meal ends it too.
            const bool afterTheMeal = found.at >= 2 && text[found.at - 2] == "食" &&
                                      isAnyOf(text, found.at - 1, "前后") &&
                                      !isAnyOf(text, found.at, "服");
            // …大枣煎寒加炮附渴加栝楼根呕加橘皮: a list of changes for signs ends the brewing.
            const bool afterTheBrew = text[found.at - 1] == "煎" && found.at >= 2 &&
                                      !isAnyOf(text, found.at, "服") &&
                                      !isAnyOf(text, found.at - 2, "春夏秋冬") &&
                                      changesForSignsIn(found.at + 1, text.size()) >= 2;
            // …白饮下三十粒热多减吴茱萸: the count of a dose ends it too.
            const bool afterTheCount = found.at >= 2 && isAnyOf(text, found.at - 1, "粒丸") &&
                                       isAnyOf(text, found.at - 2, "一二三四五六七八九十") &&
                                       !isAnyOf(text, found.at, "至加渐");
            if ((!isAnyOf(text, found.at - 1, "服下之度妙效愈瘥止○可") && !afterTheDoses &&
                 !afterWhen && !afterTheMeal && !afterTheBrew && !afterTheCount) ||
                (text[found.at - 1] == "下" && isAnyOf(text, found.at, "血痢利部焦元气")) ||
                isAnyOf(text, found.at, "之立为后暖即便乃则酌一二三四五六七八九十半") ||
                (found.at >= 2 && text[found.at - 2] + text[found.at - 1] == "每服"))
                return false;
            for (std::size_t back = found.at; back > 0 && found.at - back < kLongestOpenSign;
                 --back)
                if (text[back - 1] == "若") return false;
            // …一日令尽加人参二两名人参大黄汤: another formula made of this one.
            const auto namesANewFormula = [&](std::size_t at) {
                constexpr std::size_t kLongestAddition = 12;
                for (std::size_t n = at + 2; n < text.size() && n <= at + kLongestAddition; ++n) {
                    if (isAnyOf(text, n, "如若加")) return false;
                    if (text[n] == "名") return true;
                }
                return false;
            };
            // …煎服加人参尤妙: an addition the book recommends.
            const auto recommended = [&](std::size_t at) {
                constexpr std::size_t kLongestAddition = 8;
                return holdsAnyOf(textOf(text, at + 2, at + kLongestAddition + 1),
                                  kPraisedAdditions);
            };
            if (addsADrug(found.at) && text[found.at - 1] != "之" &&
                (namesANewFormula(found.at) || recommended(found.at)))
                return true;
            // …温服咳不活加百药煎热加黄芩: a sign of its own words, followed close by a change for
            // a sign; not 加一丸, a dose.
            const auto moreChangesFollow = [&](std::size_t from) {
                constexpr std::size_t kLongestChange = 10;
                if (text[from] != "加" || isAnyOf(text, from + 1, "一二三四五六七八九十半"))
                    return false;
                return changesForSignsIn(from + 2, from + kLongestChange + 1) > 0;
            };
            // A sign of one character (…服之嗽加人参) but never 者 alone (…不止者加).
            for (std::size_t at = found.at + (text[found.at] == "者" ? 2 : 1);
                 at < text.size() && at <= found.at + kLongestBareSign; ++at) {
                // …泻后渴甚者每服加滑石末: the dose named with the change.
                if (text[at] == "每" && at + 2 < text.size() && text[at + 1] == "服" &&
                    addsADrug(at + 2))
                    return isAnyOf(text, at - 1, kSignEnds);
                if (isAnyOf(text, at, "如若服下○妙佳可")) return false;
                // …脏寒多利者入熟附子: what goes in for a sign.
                if (text[at] == "入" && text[at - 1] == "者" && at + 2 < text.size()) return true;
                // …痰盛者又加全蝎, …寒则加桂: 又, 更, 则 or 即 between the sign and its change.
                if (addsADrug(at))
                    return isAnyOf(text, at - 1, kSignEnds) ||
                           (isAnyOf(text, at - 1, "又更则即旋") &&
                            isAnyOf(text, at - 2, kSignEnds)) ||
                           moreChangesFollow(at);
                // ○颈项强用大附子一枚…: after ○, a drug the sign calls for.
                // (…胀满用生姜汤送下 is how it is taken for the sign.)
                constexpr std::size_t kNearDrink = 8;
                if (text[found.at - 1] == "○" && text[at] == "用" &&
                    isAnyOf(text, at - 1, kSignEnds) &&
                    !holdsAnyOf(textOf(text, at, at + kNearDrink), {"汤", "酒", "送", "下", "调"}))
                    return true;
            }
            return false;
        }
        // 如前, 如法: as before; 丸如麻子, 小便如膏脂, 坚实如石: a likeness, no sign.
        if (isAnyOf(text, found.at + 1,
                    "前此法上常故旧人意圣神梧桐弹鸡绿黍粟芡枣皂豌麻芥樱豆石虫膏米杏") ||
            isAnyOf(text, found.at - 1, "譬比不丸便实含状色似"))
            return false;
        for (std::size_t at = found.at + 2; at < text.size() && at <= found.at + kLongestSign;
             ++at) {
            if (isAnyOf(text, at, "如若")) return false;
            if (text[at] == "加") return addsADrug(at);
            // 若多肿即去细辛, 若无生姜以干姜代之: a drug left out or put in another's place.
            // 去 then no drug: the dregs and parts (去滓, 去皮), what goes (去之, 去衣被, 去积).
            // A step that takes something off (煨香去纸, 揩去水银, 洗去盐味) or what the drug
            // takes away (服之去万病, 再贴去根本) is none either.
            if (text[at] == "去" && at + 2 < text.size() &&
                !isAnyOf(text, at + 1,
                         "滓渣查皮心毛节核须芦土尖火白壳油汗之矣衣被积数睡塞前药则也尽立如人"
                         "一二三四五六七八九十了后却其根病疾臭纸水盐血风热痛恶于") &&
                !isAnyOf(text, at - 1, "逐辞除揩洗贴上熨之不摘刮拭漱涎出滤淘研香煨是"))
                return true;
            if (text[at] == "代" && isAnyOf(text, at + 1, "之") && found.at + 4 <= at) return true;
        }
        return false;
    };
    // The first sign after which no step of the usage follows.
    for (std::size_t from = kShortestUsage;;) {
        const Opening found = firstOpening(formula.usage, kIfs, from, changesForASign);
        if (found.at == found.chars.size()) return;
        const std::string_view toldSoFar(formula.usage.data(), found.offset[found.at]);
        std::string told = formula.usage.substr(found.offset[found.at]);
        from = found.at + 1;
        // …如兼气者每服加槟榔末半钱: the dose named for the change is no step of its own.
        std::string steps = told;
        for (std::size_t at; (at = steps.find("每服加")) != std::string::npos;)
            steps.erase(at, std::string_view("每服").size());
        if ((!tellsHowTaken(toldSoFar) && !toldSoFar.ends_with("煎")) ||
            holdsAnyOf(steps, kUsageSteps))
            continue;
        formula.usage.erase(found.offset[found.at]);
        if (formula.usage.ends_with("○"))
            formula.usage.erase(formula.usage.size() - std::string_view("○").size());
        keepAvoidanceInUsage(told, formula);
        if (told.starts_with("○")) told.erase(0, std::string_view("○").size());
        formula.modifications.insert(
            formula.modifications.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(told));
        return;
    }
}

// The words that tell more a formula treats (…亦治金疮, …兼治耳鸣).
constexpr std::string_view kMore[] = {"亦治", "兼治", "又治", "并治", "亦疗", "兼疗", "又疗",
                                      "并疗", "亦主", "兼主", "又主", "并主", "亦能"};

// Where a dose opens from `from` on (…一岁儿服一丸, …每服二钱): the first word of taking, and the
// count and the patient told right before it.
constexpr std::string_view kDoseSubjects[] = {"儿", "人", "每"};

std::size_t doseForTheSignsIn(const Opening& found, std::size_t from) {
    for (std::size_t at = from; at < found.chars.size(); ++at) {
        // …亦治小儿无辜痢任加减多少食之: as much as the patient likes.
        if (isAnyOf(found.chars, at, "任随") && isAnyOf(found.chars, at + 1, "意加多")) return at;
        if (!isAnyOf(found.chars, at, "服")) continue;
        std::size_t start = at;
        while (start > from &&
               isAnyOf(found.chars, start - 1, "每一二三四五六七八九十半岁儿童小大人"))
            --start;
        // 日进三服 counts the doses of what it treats; a dose of its own names whom or each.
        const std::string before = textOf(found.chars, start, at);
        return holdsAnyOf(before, kDoseSubjects) ? start : found.chars.size();
    }
    return found.chars.size();
}

// …不计时候常服安心定志聪耳明目, …温酒下久服壮元阳益精髓: what the formula does for one who
// takes it long, told after its usage, is what it is for; what to avoid (孕妇不可服) stays.
void separateWhatLongUseDoes(Formula& formula) {
    constexpr std::string_view kEffects =
        "温补宽养调消安清和镇益除轻化快顺壮暖祛驻明辟润利强美能通";
    const std::vector<std::string> chars = characters(formula.usage);
    std::size_t at = chars.size();
    for (std::size_t c = 2; c + 3 < chars.size(); ++c)
        if ((chars[c] == "常" || chars[c] == "久") && chars[c + 1] == "服" &&
            (isAnyOf(chars, c + 2, kEffects) ||
             startsWithAny(textOf(chars, c + 2, c + 4), {"不生", "永无", "令人", "大进", "能辟"})))
            at = c;
    // …米饮下如常服…: a condition of the usage's own.
    if (at == chars.size() || !tellsHowTaken(textOf(chars, 0, at)) ||
        isAnyOf(chars, at - 1, "如若"))
        return;
    std::string effects = textOf(chars, at + 2);
    std::string kept;
    for (std::string_view avoid : {"有孕", "孕妇", "妊娠", "忌", "不计时", "不拘时", "量"})
        if (const std::size_t from = effects.find(avoid); from != std::string::npos) {
            kept = effects.substr(from) + kept;
            effects.erase(from);
        }
    // A dose, a way of taking or making it, or the book's word among them is the usage going on.
    const bool takes = std::any_of(std::begin(kTakings), std::end(kTakings), [&](auto w) {
        return w != "食" && w != "下" && w != "饮" && effects.find(w) != std::string::npos;
    });
    if (length(effects) < 2 || takes ||
        holdsAnyOf(effects, {"汤下", "酒下", "饮下", "水下", "化下", "调下", "送下", "吞下",
                             "丸",   "钱",   "（",   "煎",   "锉",   "末",   "研",   "名",
                             "此乃", "用",   "加",   "去滓", "去渣", "去皮"}))
        return;
    // …食前服此药常服补虚: the formula spoken of goes with what it does.
    if (at >= 2 && startsWithAny(textOf(chars, at - 2, at), {"此药", "此方"})) at -= 2;
    formula.indication += textOf(chars, at);
    formula.indication.erase(formula.indication.size() - kept.size());
    formula.usage = textOf(chars, 0, at) + kept;
}

// …温服不拘时候崔菊坡尝苦头风…以此方进之服之而愈, …不饱服乡人邵致远…得此方数服即愈: a
// case the book tells, from the end of the usage's last step to its end.
void separateCaseToldAfterTheUsage(Formula& formula) {
    const std::vector<std::string> chars = characters(formula.usage);
    constexpr std::size_t kShortestUsage = 6, kLongestBeforeTheFormula = 30;
    for (std::size_t at = kShortestUsage; at + 3 <= chars.size(); ++at) {
        const std::string words = textOf(chars, at, at + 3);
        // 亦得此药: the usage's own word.
        if (!startsWithAny(words, {"授此方", "得此方", "传此方", "以此方", "传此药", "得此药"}) ||
            isAnyOf(chars, at - 1, "亦"))
            continue;
        // The end of a step, not the story's words (皆不效, 不愈, 服补脾药, 服药逾年).
        const auto endsAStep = [&](std::size_t end) {
            return isAnyOf(chars, end, "服下之度效愈瘥止候") &&
                   !(isAnyOf(chars, end, "效愈瘥止") && isAnyOf(chars, end - 1, "不无未")) &&
                   !(chars[end] == "服" && isAnyOf(chars, end + 1, "药补诸"));
        };
        for (std::size_t from = at; from > kShortestUsage && at - from < kLongestBeforeTheFormula;
             --from)
            if (endsAStep(from - 1)) {
                // A dose before the formula is named: the usage still goes on.
                if (!tellsHowTaken(textOf(chars, 0, from)) ||
                    holdsAnyOf(textOf(chars, from, at), {"钱", "丸", "匕", "盏", "两"}))
                    return;
                formula.commentary = textOf(chars, from) + formula.commentary;
                formula.usage = textOf(chars, 0, from);
                return;
            }
        return;
    }
}

// …茶酒任下如妇人血风脚手疼痛亦宜服之, …空心食前或霍乱后气虚者尤宜服之: the signs it is also
// for, told after the usage's last step.
void separateSignsAdvisedAfterTheUsage(Formula& formula) {
    constexpr std::string_view kAdvised[] = {"亦宜服之", "并宜服之", "皆宜服之",
                                             "尤宜服之", "亦可服之", "悉宜服之"};
    // …有此状者尤宜服之不计时候: when to take it closes the usage still.
    std::string_view usage = formula.usage;
    std::string_view closing;
    for (std::string_view when : {"不计时候", "不拘时候"})
        if (usage.ends_with(when)) closing = usage.substr(usage.size() - when.size());
    usage.remove_suffix(closing.size());
    const auto advised = std::find_if(std::begin(kAdvised), std::end(kAdvised),
                                      [&](std::string_view w) { return usage.ends_with(w); });
    if (advised == std::end(kAdvised)) return;
    const std::string_view before = usage.substr(0, usage.size() - advised->size());
    constexpr std::string_view kStepEnds[] = {"任下", "汤下",   "酒下",   "饮下", "嚼下", "送下",
                                              "调下", "吞下",   "化下",   "水下", "点服", "温服",
                                              "热服", "冷服",   "食前",   "食后", "空心", "亦得",
                                              "时候", "不拘时", "不计时", "临卧", "再服"};
    std::size_t from = std::string_view::npos;
    for (std::string_view end : kStepEnds)
        if (const std::size_t at = before.rfind(end);
            at != std::string_view::npos &&
            (from == std::string_view::npos || at + end.size() > from))
            from = at + end.size();
    if (from == std::string_view::npos) return;
    std::string signs(before.substr(from));
    for (std::string_view lead : {"如", "或", "凡", "若", "及", "其"})
        if (signs.starts_with(lead)) signs.erase(0, lead.size());
    // 男子女人并宜服之, 不问少老: whom it is for, not what; a step among them is the usage's.
    constexpr int kFewestSigns = 3;
    if (length(signs) < kFewestSigns ||
        holdsAnyOf(signs, {"服", "涂", "傅", "敷", "贴", "洗", "嚼", "吞", "调下", "汤下", "酒下",
                           "问", "男子女人", "丸", "钱", "加", "用", "此药"}))
        return;
    const std::string keep(closing);
    formula.usage.erase(from);
    formula.usage += keep;
    formula.indication += signs + std::string(*advised);
}

// …傅之亦治金疮, …空心服兼治耳鸣口干: more the formula treats, told after its usage.
void separateMoreSigns(Formula& formula) {
    constexpr std::size_t kShortestUsage = 6;
    constexpr std::size_t kFewestSigns = 2;
    // …温水下此药消痰块宽胸膈: what the formula does, told after its usage, is what it treats too.
    std::vector<std::string_view> openings(std::begin(kMore), std::end(kMore));
    openings.push_back("此药");
    openings.push_back("○主");  // …莫令歇○主心腹诸卒暴百病…
    openings.push_back("○治");
    const auto tellsWhatItDoes = [](const Opening& found, std::string_view opening) {
        // …温服此药大治阴毒伤寒: 大 or 专 before its verb.
        const std::size_t verb =
            found.at + 2 + (isAnyOf(found.chars, found.at + 2, "大专") ? 1 : 0);
        return opening != "此药" ||
               (isAnyOf(found.chars, found.at - 1, "下服之") &&
                isAnyOf(found.chars, verb, "消宽除止补调进退安化散通利理养壮益润解镇治疗"));
    };
    const Opening found = firstOpening(formula.usage, openings, kShortestUsage, tellsWhatItDoes);
    if (formula.indication.empty() || found.at + 2 + kFewestSigns > found.chars.size()) return;
    // …此药亦治肾藏风: the formula spoken of goes with what it treats.
    std::size_t at = found.at;
    for (std::string_view speaking : {"此药", "此方"})
        if (found.which != "此药" && at >= 2 &&
            found.chars[at - 2] + found.chars[at - 1] == speaking)
            at -= 2;
    const std::string_view toldSoFar(formula.usage.data(), found.offset[at]);
    std::string told = formula.usage.substr(found.offset[at]);
    // …亦治小儿风壅痰嗽一岁儿服一丸…: the signs, then the dose for them, which is the usage's.
    std::string dose;
    if (const std::size_t from = doseForTheSignsIn(found, at + 2 + kFewestSigns);
        from < found.chars.size()) {
        dose = formula.usage.substr(found.offset[from]);
        told.erase(found.offset[from] - found.offset[at]);
    }
    if (dose.empty() && told.ends_with("之")) return;  // …并治之: the usage's own close
    // Only signs: no step, no change, no way of taking it of their own (美饮食, 消食 is what it
    // does).
    std::string signs = told;
    for (std::string_view food : {"饮食", "消食", "进食", "美食"})
        for (std::size_t at; (at = signs.find(food)) != std::string::npos;)
            signs.erase(at, food.size());
    // 任加减多少 is how much, no change.
    const auto changes = [](std::string text) {
        for (std::size_t at; (at = text.find("加减")) != std::string::npos;) text.erase(at, 6);
        return text.find("加") != std::string::npos;
    };
    if (!tellsHowTaken(toldSoFar) || tellsHowTaken(signs) || changes(told) ||
        told.find("用") != std::string::npos || told.find("（") != std::string::npos ||
        changes(dose))
        return;
    formula.usage.erase(found.offset[at]);
    formula.usage += dose;
    keepAvoidanceInUsage(told, formula);
    if (told.starts_with("○")) told.erase(0, std::string_view("○").size());
    formula.indication += told;
}

// What the book says after the signs a formula treats, in the same paragraph: a change of the
// formula (一方加…, 一法去…) is a change; its reasoning, warnings and praise (…此乃禀赋素弱…,
// 大抵…, 切不可…, 本堂自至都下…) are its commentary.
void separateIndicationsCommentary(Formula& formula) {
    constexpr std::string_view kOpenings[] = {
        "一方加", "一方有", "一方无", "一方用", "一方去", "一法",   "此乃",
        "大抵",   "切不可", "本堂",   "昔有",   "予尝",   "余尝",   "予每",
        "唯此",   "惟此",   "若用",   "古人",   "世人",   "此证与", "此证皆",
        "诗曰",   "歌曰",   "华陀云", "有人病", "有人患", "凡儿",   "凡小儿"};
    // Praise may follow a sign of two characters (难产此药之功也…); anything else a longer one.
    constexpr std::size_t kShortestIndication = 8;
    constexpr std::size_t kShortestPraised = 2;
    // …千金曰治诸风…: another book's word on it.
    const auto citesHere = [](const Opening& found, std::string_view opening) {
        // 疟余尝服之取效: the author's own trial may follow a sign of one character.
        const bool trial = startsWithAny(opening, {"余尝", "予尝"}) &&
                           isAnyOf(found.chars, found.at + 2, "服用试");
        if (found.at < kShortestPraised && !trial) return false;
        if (found.at < kShortestIndication && !isOneOf(opening, kPraise) && !trial) return false;
        // 休息痢此药专能治赤痢: right after a short sign, more it treats, no praise.
        std::size_t said = found.at + static_cast<std::size_t>(length(opening));
        while (isAnyOf(found.chars, said, "专能兼又亦并")) ++said;
        if (found.at < kShortestIndication && isAnyOf(found.chars, said, "治疗主")) return false;
        // …渐成劳疟者此药治之: the sentence of what it treats, closed.
        constexpr std::size_t kLongestClosing = 6;
        if (isOneOf(opening, kPraise))
            return praisesHere(found, opening) &&
                   !(found.chars.size() - found.at <= kLongestClosing &&
                     found.chars.back() == "之");
        const std::size_t next = found.at + static_cast<std::size_t>(length(opening));
        // 有人病者但一病相当即服此: whoever has it, no case told.
        if (opening.starts_with("有人")) return !isAnyOf(found.chars, next, "者");
        return !isOneOf(opening, kOtherBooks) || isAnyOf(found.chars, next, "云曰");
    };
    std::vector<std::string_view> openings(std::begin(kOpenings), std::end(kOpenings));
    openings.insert(openings.end(), std::begin(kOtherBooks), std::end(kOtherBooks));
    openings.insert(openings.end(), std::begin(kPraise), std::end(kPraise));
    // 诗曰一乌二术三茴香…, 歌曰小儿壮热又头疼…: the formula's verse in place of what it treats,
    // line by line where its lines are all of seven characters or all of five.
    if (startsWithAny(formula.indication, {"诗曰", "歌曰"})) {
        const std::vector<std::string> verse =
            characters(formula.indication.substr(std::string_view("诗曰").size()));
        constexpr std::size_t kSeven = 7, kFive = 5;
        const std::size_t line = verse.size() % kSeven == 0  ? kSeven
                                 : verse.size() % kFive == 0 ? kFive
                                                             : verse.size();
        for (std::size_t from = 0; from < verse.size(); from += line)
            formula.verse.push_back(textOf(verse, from, from + line));
        formula.indication.clear();
        return;
    }
    const Opening found = firstOpening(formula.indication, openings, 1, citesHere);
    if (found.at == found.chars.size()) return;
    // …小儿身上有赤处按圣惠方云…: the editor's word that opens the quotation goes with it, as
    // 曾 does with the case (…曾有人患骨从疮中出…).
    const bool wordBefore =
        (isOneOf(found.which, kOtherBooks) && isAnyOf(found.chars, found.at - 1, "按")) ||
        (found.which.starts_with("有人") && isAnyOf(found.chars, found.at - 1, "曾"));
    const std::size_t at = wordBefore ? found.at - 1 : found.at;
    std::string rest = formula.indication.substr(found.offset[at]);
    // …此药之功也人多不服…兼治月水不调: more it treats, told after the praise, is what it treats.
    const Opening more = firstOpening(rest, kMore, 0);
    std::string signs;
    if (!found.which.starts_with("一") && more.at < more.chars.size()) {
        signs = rest.substr(more.offset[more.at]);
        rest.erase(more.offset[more.at]);
    }
    // …即成黄疸若用瓜蒂散吹鼻中令黄汁出后多差忽然振寒便发黄…: the advice ends with the cure
    // it promises, and the signs go on after it.
    if (found.which == "若用" && signs.empty()) {
        const std::vector<std::string> advice = characters(rest);
        constexpr std::size_t kLongestAdvice = 30, kShortestSigns = 4;
        for (std::size_t at = 4; at < advice.size() && at <= kLongestAdvice; ++at)
            if (isAnyOf(advice, at, "差瘥愈") && advice.size() - at > kShortestSigns) {
                signs = textOf(advice, at + 1);
                rest = textOf(advice, 0, at + 1);
                break;
            }
    }
    if (found.which.starts_with("一"))
        formula.modifications.insert(formula.modifications.begin(), std::move(rest));
    else
        formula.commentary = rest + formula.commentary;
    formula.indication.erase(found.offset[at]);
    formula.indication += signs;
}

// …并治之每服一粒炭火内煅通赤…: how it is taken, told in what it treats, goes to the usage;
// …宜服泻肝散除热, …宜先取去然后调治: advice on other formulas and steps, to the commentary.
void separateIndicationsAdvice(Formula& formula) {
    constexpr std::string_view kOpenings[] = {"每服", "每用", "宜服", "宜先", "宜用", "又宜"};
    constexpr std::size_t kShortestIndication = 6;
    const auto advisesHere = [](const Opening& found, std::string_view opening) {
        if (opening == "每服" || opening == "每用") return true;
        if (opening == "宜先") return true;
        return namesAFormulaAt(found, found.at + 2);  // 宜服泻肝散, not 宜服之
    };
    const Opening found =
        firstOpening(formula.indication, kOpenings, kShortestIndication, advisesHere);
    if (found.at == found.chars.size()) return;
    std::string rest = formula.indication.substr(found.offset[found.at]);
    if (found.which == "每服" || found.which == "每用") {
        if (!tellsHowTaken(std::string_view(rest).substr(found.which.size()))) return;
        formula.usage += rest;
    } else {
        formula.commentary = rest + formula.commentary;
    }
    formula.indication.erase(found.offset[found.at]);
}

// …心下有水（千金证治同外台…）, （疑非仲景方）: a note at the end of what it treats that gives
// another book's word or the editor's doubt is the commentary.
void separateIndicationsNote(Formula& formula) {
    // A note anywhere in it that sends the reader to another formula (又方见后, 方见本门…), cites
    // someone (张上舍名萃云…) or says who passed the formula on (系王美传).
    for (std::size_t open = 0; (open = formula.indication.find("（", open)) != std::string::npos;) {
        const std::size_t close = formula.indication.find("）", open);
        if (close == std::string::npos) break;
        const std::size_t from = open + std::string_view("（").size();
        const std::string note = formula.indication.substr(from, close - from);
        const bool cites = note.find("云") != std::string::npos && !note.starts_with("一名");
        if (!startsWithAny(note, {"又方见", "方见"}) && !cites && !note.ends_with("传")) {
            open = close;
            continue;
        }
        formula.commentary += note;
        formula.indication.erase(open, close + std::string_view("）").size() - open);
    }
    if (!formula.indication.ends_with("）")) return;
    const std::size_t open = formula.indication.rfind("（");
    if (open == std::string::npos) return;
    const std::string note = formula.indication.substr(
        open + std::string_view("（").size(),
        formula.indication.size() - open - std::string_view("（）").size());
    // …障翳（本事方）: the book it comes from, as a name line's note gives it.
    const std::string_view source =
        std::string_view(note).starts_with("出")
            ? std::string_view(note).substr(std::string_view("出").size())
            : std::string_view(note);
    if (isOneOf(source, kOtherBooks)) {
        formula.nameNotes.push_back(note);
        formula.indication.erase(open);
        return;
    }
    const bool otherBook =
        std::any_of(std::begin(kOtherBooks), std::end(kOtherBooks),
                    [&](std::string_view book) { return note.starts_with(book); });
    // （此方极验）, （此虽旧方已载…）: the book's word on the formula.
    if (!otherBook && !note.starts_with("疑") &&
        !startsWithAny(note, {"此方", "此药", "此虽", "此人"}))
        return;
    formula.commentary = note + formula.commentary;
    formula.indication.erase(open);
}

// …分温三服（疑非仲景方）: the editor's doubt closing the usage is his word, another way of
// making it in a note closing it (…调服（一方无石楠）) a change; a ○ that closes it opens nothing.
void separateUsagesNote(Formula& formula) {
    if (formula.usage.ends_with("○"))
        formula.usage.erase(formula.usage.size() - std::string_view("○").size());
    // …亦恐过伤人孙兆方, …米饮下三十圆晁推官方: whose formula it is, after the usage's last step,
    // goes with where it comes from.
    if (const std::vector<std::string> chars = characters(formula.usage);
        chars.size() > 8 && chars.back() == "方") {
        constexpr std::size_t kShortestName = 2, kLongestName = 6;
        for (std::size_t from = chars.size() - 1 - kShortestName;
             from + 1 + kLongestName >= chars.size() && from > 4; --from) {
            if (!isAnyOf(chars, from - 1, "服下醒候效人圆丸")) continue;
            const std::string name = textOf(chars, from, chars.size());
            if (holdsAnyOf(name, {"此", "妙", "秘", "良", "验", "效", "神", "服", "下", "汤", "散",
                                  "丸", "圆", "一", "本", "其", "诸", "数", "用", "得", "治", "了",
                                  "漱", "之", "煎", "药", "号", "传", "不", "佳", "疑", "非"}))
                break;
            formula.nameNotes.push_back(name);
            formula.usage = textOf(chars, 0, from);
            break;
        }
    }
    if (!formula.usage.ends_with("）")) return;
    // …温酒调服（一方无石楠蛇床子）: another way of making it, in a note of its own.
    const std::size_t other = formula.usage.rfind("（");
    const std::size_t inside = other + std::string_view("（").size();
    if (other != std::string::npos &&
        formula.usage.find("）", inside) + std::string_view("）").size() == formula.usage.size() &&
        startsWithAny(std::string_view(formula.usage).substr(inside),
                      {"一方", "一本", "一法", "又方"})) {
        formula.modifications.push_back(formula.usage.substr(
            inside, formula.usage.size() - inside - std::string_view("）").size()));
        formula.usage.erase(other);
        return;
    }
    // …酒下（此方陶隐居编入道藏经云…）, （昔王嗣康于…）, （金匮以此治肠痈…）: the book's word on
    // it, a case or another book's, in a note of its own; a book named alone is where it comes
    // from.
    if (other != std::string::npos &&
        formula.usage.find("）", inside) + std::string_view("）").size() == formula.usage.size()) {
        const std::string note = formula.usage.substr(
            inside, formula.usage.size() - inside - std::string_view("）").size());
        const auto opens = [&](std::span<const std::string_view> words) {
            return std::any_of(words.begin(), words.end(),
                               [&](std::string_view w) { return note.starts_with(w); });
        };
        if (isOneOf(note, kOtherBooks)) {
            formula.nameNotes.push_back(note);
            formula.usage.erase(other);
            return;
        }
        if (opens(kOtherBooks) || opens(kPraise) || opens(kCases)) {
            formula.commentary = note + formula.commentary;
            formula.usage.erase(other);
            return;
        }
    }
    const std::size_t open = formula.usage.rfind("（疑");
    if (open == std::string::npos || formula.usage.find("）", open) + 3 != formula.usage.size())
        return;
    const std::size_t from = open + std::string_view("（").size();
    const std::string note =
        formula.usage.substr(from, formula.usage.size() - from - std::string_view("）").size());
    // …the same doubt the book may also write after what it treats.
    if (formula.commentary.find(note) == std::string::npos)
        formula.commentary = note + formula.commentary;
    formula.usage.erase(open);
}

// …锁喉风神效, …其效如神, …温酒下立效: praise that closes what a formula treats, or its usage,
// is the book's word on it; taken out of `text` with the words before it in `leads`.
std::string praiseAtTheEnd(std::string& text, std::string_view leads) {
    constexpr std::string_view kPraiseWords[] = {"神效", "如神", "大效", "立效", "神验", "甚妙",
                                                 "效验", "极妙", "甚效", "神妙", "极效", "奇效",
                                                 "有效", "大验", "良验", "极验", "屡验", "验效",
                                                 "妙甚", "皆效", "皆验", "皆愈", "大妙", "至妙"};
    const std::vector<std::string> chars = characters(text);
    constexpr std::size_t kShortest = 2, kLongestLead = 4;
    const auto cutFrom = [&](std::size_t from) {
        std::string praise = textOf(chars, from);
        text = textOf(chars, 0, from);
        return praise;
    };
    // Back from the praise at `from` over what it says of the formula, keeping `shortest`
    // characters before it: …无不神效, …无有不效验 (it never fails), …曾用有效, …屡试皆效,
    // …累试之有效 (the book's own trial), …其药良验 (the formula praised; not …宜用此方屡验, where
    // the sentence advises it).
    const auto overWhatItPraises = [&](std::size_t from, std::size_t shortest) {
        if (from >= shortest + 3 && textOf(chars, from - 3, from) == "无有不") from -= 3;
        if (from >= shortest + 2 && textOf(chars, from - 2, from) == "无不") from -= 2;
        if (from >= shortest + 3 && chars[from - 1] == "之" && chars[from - 2] == "试" &&
            isAnyOf(chars, from - 3, "曾屡累尝"))
            from -= 3;
        else if (from >= shortest + 2 && isAnyOf(chars, from - 1, "用经试") &&
                 isAnyOf(chars, from - 2, "曾屡累尝"))
            from -= 2;
        if (from >= shortest + 3 &&
            startsWithAny(textOf(chars, from - 2, from), {"其药", "此药", "其方", "此方"}) &&
            !isAnyOf(chars, from - 3, "用服"))
            from -= 2;
        return from;
    };
    for (std::string_view word : kPraiseWords) {
        if (!text.ends_with(word)) continue;
        std::size_t from = chars.size() - 2;
        // …皆治之如神: 之 there is what the verb treats, no lead of the praise.
        while (from > kShortest && chars.size() - from < 2 + kLongestLead &&
               isAnyOf(chars, from - 1, leads) &&
               !(chars[from - 1] == "之" && isAnyOf(chars, from - 2, "治主疗")))
            --from;
        // …百病摩之皆愈: 之 there closes the verb.
        if (chars[from] == "之") ++from;
        from = overWhatItPraises(from, kShortest);
        if (from < kShortest) return {};
        return cutFrom(from);
    }
    // …新汲水调下立止, …傅疮上其血立止: the cure it promises, right after a step or told of
    // what it cures; after anything else (汗出立差) it is how the usage knows it is done.
    // …温酒下七日见效, …三服必效: so is the time it promises it in.
    for (std::string_view word :
         {"立止", "立愈", "立瘥", "立差", "立验", "见效", "必效", "即效", "即愈"}) {
        if (!text.ends_with(word) || chars.size() < kShortest + 4) continue;
        std::size_t from = chars.size() - 2;
        constexpr std::size_t kLongestTime = 3;
        if (!word.starts_with("立")) {
            std::size_t time = from;
            while (time > kShortest + 2 && chars.size() - 2 - time < kLongestTime &&
                   isAnyOf(chars, time - 1, "一二三四五六七八九十百半日月旬内"))
                --time;
            // 七日, 一月, 十日内: a time; 日三 is the doses a day. 立刻见效: at once.
            if (time < from && isAnyOf(chars, from - 1, "日月旬内")) from = time;
            if (from >= 2 && chars[from - 2] + chars[from - 1] == "立刻") from -= 2;
        }
        // …傅之即愈, …一服即愈: the cure promised; …汗出如虫行皮中即愈 is how it is done.
        if (word == "即愈") return isAnyOf(chars, from - 1, "之服丸粒") ? cutFrom(from) : "";
        if (isAnyOf(chars, from - 1, "之服下丸粒上中内处漱")) return cutFrom(from);
        if (word.starts_with("立"))
            for (std::size_t subject = from - 3; subject < from - 1; ++subject)
                if (chars[subject] == "其") return cutFrom(subject);
        return {};
    }
    // …其功不可备述, …神效不可具述, …妙不可言: praise past telling, with the words it praises.
    constexpr std::size_t kLongestPraised = 6;
    for (std::string_view word :
         {"不可备述", "不可具述", "不可尽述", "不能尽述", "不可具载", "妙不可言", "不可言"}) {
        if (!text.ends_with(word)) continue;
        std::size_t from = chars.size() - characters(word).size();
        const std::size_t end = from;
        while (from > kShortest + 2 && end - from < kLongestPraised &&
               isAnyOf(chars, from - 1, "其药功效神妙奇验极有力甚大所说"))
            --from;
        // …与服此药极有神效…: the formula taken stays with the step; …无有不效验不可言: it
        // never fails.
        if (chars[from] == "药" && chars[from - 1] == "此") ++from;
        from = overWhatItPraises(from, kShortest + 2);
        if (from < kShortest + 2) return {};
        return cutFrom(from);
    }
    // …两鼻皆注数十年病皆能愈: what it cures, claimed after a step's end with the illness it
    // names; …后服凉胃药无不愈: the claim alone.
    constexpr std::size_t kLongestClaim = 10;
    for (std::string_view word : {"皆能愈", "皆可愈", "无不愈", "无不瘥者", "无不瘥"}) {
        if (!text.ends_with(word)) continue;
        const std::size_t claim = chars.size() - characters(word).size();
        if (claim < kShortest + 4) return {};
        if (!isAnyOf(chars, claim - 1, "病疾证症患")) return cutFrom(claim);
        for (std::size_t from = claim; from > kShortest + 4 && chars.size() - from <= kLongestClaim;
             --from)
            if (isAnyOf(chars, from - 1, "之服下注")) return cutFrom(from);
        return {};
    }
    return {};
}

void separatePraise(Formula& formula) {
    // The usage keeps its own last step (…服之立效: 服之 is how it is taken).
    std::string praise =
        praiseAtTheEnd(formula.indication, "其效立见有大最极甚皆悉尤常服之用即亦自觉");
    // …恶疮一服立愈, …不过三五服见效: the doses it is promised in go with the promise.
    if (const std::vector<std::string> treats = characters(formula.indication);
        !praise.empty() && treats.size() > 6 && isAnyOf(treats, treats.size() - 1, "服粒丸") &&
        isAnyOf(treats, treats.size() - 2, "一二三四五数")) {
        std::size_t from = treats.size() - 2;
        if (isAnyOf(treats, from - 1, "一二三四")) --from;
        if (treats[from - 1] == "只") --from;
        if (startsWithAny(textOf(treats, from - 2, from), {"不过", "连进"})) from -= 2;
        praise = textOf(treats, from) + praise;
        formula.indication = textOf(treats, 0, from);
    }
    if (!formula.usage.empty()) {
        // …服之大效忌羊血: what to avoid, told after the praise, stays the usage's close.
        constexpr int kLongestAvoidance = 10;
        constexpr std::string_view kLeads = "其效立见有大最极甚皆悉尤即亦自觉";
        std::string said = praiseAtTheEnd(formula.usage, kLeads);
        const std::size_t avoid = formula.usage.rfind("忌");
        if (said.empty() && avoid != std::string::npos &&
            length(std::string_view(formula.usage).substr(avoid)) <= kLongestAvoidance) {
            const std::string avoidance = formula.usage.substr(avoid);
            formula.usage.erase(avoid);
            said = praiseAtTheEnd(formula.usage, kLeads);
            formula.usage += avoidance;
        }
        praise = said + praise;
    }
    formula.commentary = praise + formula.commentary;
}

// 蜜煎主寒热方, …宜服此方, …一切翻花等痔妙方: the book's word for "the formula for" and its
// advice or praise close what the formula treats; they are no sign it treats.
void dropTheWordFormula(Formula& formula) {
    std::vector<std::string> text = characters(formula.indication);
    // …出易简方: the book it comes from, which the formula's source tells.
    constexpr std::size_t kLongestSourceNote = 6;
    if (text.empty() || text.back() != "方" ||
        std::find(
            text.end() - static_cast<std::ptrdiff_t>(std::min(text.size(), kLongestSourceNote)),
            text.end(), "出") != text.end())
        return;
    text.pop_back();
    if (!text.empty() && std::string_view("数诸").find(text.back()) != std::string_view::npos)
        return;  // 有数方, 诸方: formulas spoken of
    const auto dropWhileAnyOf = [&](std::string_view set) {
        while (!text.empty() && set.find(text.back()) != std::string_view::npos) text.pop_back();
    };
    if (!text.empty() && text.back() == "此") {
        text.pop_back();
        dropWhileAnyOf("更因得亦并即先常宜服吃用修合");
    } else {
        dropWhileAnyOf("立神效经验极妙良秘奇累屡");
    }
    formula.indication = textOf(text, 0);
}

// …并宜服之孕妇不可服, …若气虚而喘者不可服: whom it must not be given to, told after what it
// treats, is a rule of taking it.
void separateContraindication(Formula& formula) {
    std::string_view said = formula.indication;
    const auto verb = std::find_if(std::begin(kForbidden), std::end(kForbidden),
                                   [&](std::string_view v) { return said.ends_with(v); });
    if (verb == std::end(kForbidden) || formula.usage.empty()) return;
    constexpr int kLongestRule = 12;
    std::size_t from = std::string_view::npos;
    for (std::string_view whom :
         {"有孕妇人", "孕妇", "妊娠", "娠身", "妊身", "有孕", "但", "唯", "惟", "若"}) {
        const std::size_t at = said.rfind(whom);
        if (at != std::string_view::npos && length(said.substr(at)) <= kLongestRule &&
            (from == std::string_view::npos || at > from))
            from = at;
    }
    if (from == std::string_view::npos || from == 0) return;
    formula.usage += std::string(said.substr(from));
    formula.indication.erase(from);
}

// …四肢拘挛茵芋酒主之, …以加减木香散主之: what it treats, closed by the book prescribing it.
void dropItsOwnPrescription(Formula& formula) {
    for (const std::string& tail : {formula.name + "主之", formula.name + "治之"}) {
        const std::size_t at = formula.indication.rfind(tail);
        if (at == std::string::npos || at == 0 || at + tail.size() != formula.indication.size())
            continue;
        formula.indication.erase(at);
        // …以加减木香散主之: the words that bring the name in.
        for (std::string_view lead : {"加减", "以", "宜"})
            if (formula.indication.ends_with(lead))
                formula.indication.erase(formula.indication.size() - lead.size());
        return;
    }
}

// …乃可攻之宜, …不能服温药宜: the advice whose formula the name gives; 皆宜, 尤宜 say whom it
// suits and stay.
void dropAnAdviceWithoutItsFormula(Formula& formula) {
    std::vector<std::string> text = characters(formula.indication);
    if (text.size() < 3 || text.back() != "宜" ||
        isAnyOf(text, text.size() - 2, "皆并尤最悉其所便"))
        return;
    text.pop_back();
    formula.indication = textOf(text, 0);
}

// 追毒散又名四调膏 on the name line: the name, and an other name the book gives it.
// 第二方(一名珠砂丸…), 集验方　疗…一名桔梗汤: a formula the book heads by its source or place,
// then names; the name is its own and the heading goes to its notes.
void nameByItsOtherName(Formula& formula) {
    if (!labelsWithoutNaming(formula.name)) return;
    const std::string label = formula.name;
    for (std::string& note : formula.nameNotes) {
        if (!note.starts_with("一名")) continue;
        std::string other = note.substr(std::string_view("一名").size());
        const std::size_t cited = other.find("出");
        note = cited == std::string::npos ? "" : other.substr(cited);
        if (cited != std::string::npos) other.erase(cited);
        formula.name = other;
        break;
    }
    constexpr std::string_view kMarker = "一名";
    const std::size_t named = formula.indication.rfind(kMarker);
    if (formula.name == label && named != std::string::npos &&
        endsLikeAFormulaName(formula.indication) &&
        length(formula.indication.substr(named)) <= 10) {
        formula.name = formula.indication.substr(named + kMarker.size());
        formula.indication.erase(named);
    }
    std::erase(formula.nameNotes, std::string());
    if (formula.name != label && !label.starts_with("第"))
        formula.nameNotes.insert(formula.nameNotes.begin(), label);
}

void separateOtherName(Formula& formula) {
    for (std::string_view marker : {"一名", "又名", "亦名"}) {
        const std::size_t at = formula.name.find(marker);
        if (at == std::string::npos || at == 0 || at + marker.size() == formula.name.size() ||
            namingProblem(formula.name.substr(0, at)) != nullptr)
            continue;
        formula.nameNotes.insert(formula.nameNotes.begin(),
                                 "一名" + formula.name.substr(at + marker.size()));
        formula.name.erase(at);
        return;
    }
}

// …只宜治心气不足耳一方无甘草: another way of making it, told after the book's word on it.
void separateChangeAfterTheCommentary(Formula& formula) {
    const std::vector<std::string> chars = characters(formula.commentary);
    constexpr std::size_t kLongestChange = 16;
    for (std::size_t at = chars.size() < kLongestChange ? 0 : chars.size() - kLongestChange;
         at + 3 <= chars.size(); ++at) {
        const std::string opening = textOf(chars, at, at + 2);
        if ((opening != "一方" && opening != "一本") || !isAnyOf(chars, at + 2, "无有加用去") ||
            at == 0)
            continue;
        formula.modifications.push_back(textOf(chars, at));
        formula.commentary = textOf(chars, 0, at);
        return;
    }
}

}  // namespace

void separateSections(Formula& formula) {
    separateItems(formula);
    const std::size_t changesAmongTheItems = formula.modifications.size();
    separateUsageAfterword(formula);
    separateConditionalChanges(formula, changesAmongTheItems);
    separateOtherName(formula);
    nameByItsOtherName(formula);
    separateIndicationsCommentary(formula);
    separateIndicationsAdvice(formula);
    separateIndicationsNote(formula);
    dropTheWordFormula(formula);
    dropAnAdviceWithoutItsFormula(formula);
    dropItsOwnPrescription(formula);
    separateContraindication(formula);
    separatePraise(formula);
    separateCaseToldAfterTheUsage(formula);
    separateWhatLongUseDoes(formula);
    separateSignsAdvisedAfterTheUsage(formula);
    separateMoreSigns(formula);
    separateUsagesNote(formula);
    separateChangeAfterTheCommentary(formula);
}

}  // namespace remedies
