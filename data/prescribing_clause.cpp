// The clause that prescribes a formula, where a book sets its formulas after their clauses.
#include "prescribing_clause.h"

#include <algorithm>
#include <numeric>

#include "text_pieces.h"
#include "utf8_text.h"

namespace remedies {

// 右…, 上…, and 已上N味 (巳上 in one edition's slips of the pen).
bool beginsAUsage(const std::string& text) {
    return startsWithAny(text, {"右", "上", "已上", "巳上", "以上"});
}
// Where the books' usage and clauses share their indent, a usage's last line may fill its
// column too: it ends as a usage ends (…日三服), and a clause opens (少阴病得之一二日…).
bool endsAUsage(const std::string& text) {
    return text.ends_with("服") || text.ends_with("剂") || text.ends_with("似汗");
}
// The line above goes on into the clause: a full line of the clause's indent, neither a usage's
// beginning nor its end.
bool continuesAClause(const SourceLine& above, const Indents& indents, const LineShape& shape) {
    return above.indent == indents.clause && shape.isFull(above) && !beginsAUsage(above.text) &&
           !endsAUsage(above.text);
}
// Clauses run on after ○ in one paragraph: the prescribing one is the last.
std::string lastClause(std::string text) {
    if (const std::size_t mark = text.rfind("○"); mark != std::string::npos)
        text.erase(0, mark + std::string_view("○").size());
    return text;
}
namespace {
// How far above its name line a formula's clause may stand.
constexpr std::size_t kClauseReach = 40;
}  // namespace

// …赤小豆当归散主之(方见孤惑中) ending its line: that clause prescribed its own formula, and the
// next one begins below it.
bool prescribes(const SourceLine& line) {
    const std::string text = withoutSpaces(line.text);
    // …是瘀血也当下之: a clause that tells what to do ends there too.
    return text.ends_with("主之") || text.ends_with("当下之") || text.ends_with("当汗之") ||
           text.ends_with("当吐之") ||
           (text.ends_with(")") && text.find("主之(") != std::string::npos);
}

// What the clause that prescribes the formula says it treats: the clause up to "…某汤主之"
// (or 宜/与某汤), found in the lines above the name line. A clause starts a line; its lines run
// full but for the last.
std::string indicationOfItsClause(const std::vector<SourceLine>& lines, std::size_t nameLine,
                                  const Indents& indents, const std::string& name,
                                  const LineShape& shape) {
    const std::size_t first = nameLine > kClauseReach ? nameLine - kClauseReach : 0;
    std::string text;
    std::vector<std::size_t> starts;  // where each line begins in `text`
    for (std::size_t l = first; l < nameLine; ++l) {
        starts.push_back(text.size());
        text += withoutSpaces(lines[l].text);
    }
    // The clause may name it with its drugs in another order (葛根黄连黄芩汤主之 over
    // 葛根黄芩黄连汤方).
    std::vector<std::string> names = {name};
    {
        const std::vector<std::string> own = characters(name);
        std::vector<std::string> sorted = own;
        std::ranges::sort(sorted);
        const std::vector<std::string> chars = characters(text);
        for (std::size_t at = own.size(); at + 2 <= chars.size(); ++at) {
            if (chars[at] + chars[at + 1] != "主之") continue;
            std::vector<std::string> said(
                chars.begin() + static_cast<std::ptrdiff_t>(at - own.size()),
                chars.begin() + static_cast<std::ptrdiff_t>(at));
            std::string written;
            for (const std::string& c : said) written += c;
            std::ranges::sort(said);
            if (said == sorted && written != name) names.push_back(written);
        }
    }
    for (const std::string& called : names)
        // 人参汤亦主之 (a second formula for the same clause), 甘草干姜汤以温之 (prescribed with
        // what it does).
        for (const std::string& tail :
             {called + "主之", called + "亦主之", "宜" + called, "与" + called, "作" + called,
              "属" + called, "服" + called, called + "以"}) {
            // The commentary between the clause and the name may repeat it (与小建中汤温中散寒):
            // the clause is the last that says it at the clause's own indent.
            for (std::size_t at = text.rfind(tail); at != std::string::npos;
                 at = at == 0 ? std::string::npos : text.rfind(tail, at - 1)) {
                std::size_t line =
                    std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1;
                if (lines[first + line].indent != indents.clause) continue;
                // 白虎加人参汤主之 prescribes another formula than 人参汤.
                if (tail.starts_with(called) && at >= std::string_view("加").size() &&
                    (text.compare(at - std::string_view("加").size(), std::string_view("加").size(),
                                  "加") == 0 ||
                     text.compare(at - std::string_view("去").size(), std::string_view("去").size(),
                                  "去") == 0))
                    continue;
                while (line > 0 && continuesAClause(lines[first + line - 1], indents, shape) &&
                       !prescribes(lines[first + line - 1]))
                    --line;
                // …乌梅圆主之又主久利方: what else it treats, said right after, to the end of
                // the clause's paragraph (the commentator's note follows).
                const std::size_t after = at + tail.size();
                std::size_t last = static_cast<std::size_t>(
                    std::upper_bound(starts.begin(), starts.end(), after) - starts.begin() - 1);
                while (last + 1 < starts.size() && shape.isFull(lines[first + last]) &&
                       lines[first + last + 1].indent == indents.clause)
                    ++last;
                std::string also = text.substr(
                    after, last + 1 < starts.size() ? starts[last + 1] - after : std::string::npos);
                if (startsWithAny(also, {"又主", "亦主", "兼主"})) {
                    if (also.ends_with("方"))
                        also.erase(also.size() - std::string_view("方").size());
                } else {
                    also.clear();
                }
                std::string said = text.substr(starts[line], at - starts[line]);
                said = lastClause(said);
                // …其脉沉弦者大乌头煎主之 over 乌头煎方: the clause's name is one character longer.
                if (tail.starts_with(called))
                    for (std::string_view longer : {"者大", "者小"})
                        if (said.ends_with(longer))
                            said.erase(said.size() - longer.size() + std::string_view("者").size());
                // …胁下逆抢心枳实薤白桂枝汤主之人参汤亦主之: the first formula's name is no sign.
                // Its name stands on a line of its own between the clause and this one.
                if (tail == called + "亦主之" && said.ends_with("主之")) {
                    said.erase(said.size() - std::string_view("主之").size());
                    for (std::size_t l = first + line; l < nameLine; ++l) {
                        if (lines[l].indent <= indents.clause) continue;
                        std::string other = withoutSpaces(lines[l].text);
                        other = other.substr(0, other.find('('));  // 越婢加术汤(见上…)
                        if (other.ends_with("方"))
                            other.erase(other.size() - std::string_view("方").size());
                        if (!other.empty() && said.ends_with(other)) {
                            said.erase(said.size() - other.size());
                            break;
                        }
                    }
                }
                if (!also.empty() && said.ends_with("宜"))
                    said.erase(said.size() - std::string_view("宜").size());
                // …当以温经汤主之: 当以 says how the clause prescribes it, no sign.
                if (said.ends_with("当以"))
                    said.erase(said.size() - std::string_view("当以").size());
                return proseOf(said + also);
            }
        }
    // The clause right above may name the formula short of its first character (半夏加茯苓汤主之
    // over 小半夏加茯苓汤方) or of its 加 (桂枝龙骨牡蛎汤主之 over 桂枝加龙骨牡蛎汤方), with one
    // character written otherwise (括楼桂枝汤主之 over 括蒌桂枝汤方) or one more (白虎加人参汤主之
    // over 白虎人参汤方); or send the reader to it (用后方主之, 冝用后汤).
    // …冝用后汤, …难治用后方: the clause sends the reader to the formula below.
    std::string ending;
    for (std::string_view end : {"主之", "宜用后汤", "宜用后方", "宜服后方", "用后方"})
        if (ending.empty() && text.ends_with(end)) ending = end;
    const bool sendsBelow = ending != "主之";
    if (ending.empty() || nameLine == 0 || lines[nameLine - 1].indent != indents.clause) return {};
    const std::vector<std::string> own = characters(name);
    const std::string clause = text.substr(0, text.size() - ending.size());
    const std::vector<std::string> said = characters(clause);
    std::size_t named = 0;  // the characters at the clause's end that name the formula
    std::string shorter = name.substr(own.front().size());
    if (const std::size_t plus = name.find("加");
        plus != std::string::npos && clause.ends_with(std::string(name).erase(plus, 3)))
        shorter = std::string(name).erase(plus, std::string_view("加").size());
    constexpr std::size_t kSureByOneLess = 6, kSureByOneOther = 5;  // long enough to be sure
    if (own.size() >= kSureByOneLess && clause.ends_with(shorter)) named = own.size() - 1;
    for (std::string_view below : {"用后方", "后方", "用后汤", "后汤"})
        if (named == 0 && clause.ends_with(below)) named = characters(below).size();
    const auto differsInOne = [&](std::size_t n) {
        if (n > said.size()) return false;
        std::vector<std::string> end(said.end() - static_cast<std::ptrdiff_t>(n), said.end());
        // Never at the first character: that may be the end of a longer name (桂枝生姜枳实汤
        // over 桂姜枳实汤方).
        if (end.front() != own.front()) return false;
        if (n == own.size())
            return std::inner_product(end.begin(), end.end(), own.begin(), 0, std::plus<>(),
                                      std::not_equal_to<>()) == 1;
        for (std::size_t skip = 1; skip < end.size(); ++skip) {
            std::vector<std::string> less = end;
            less.erase(less.begin() + static_cast<std::ptrdiff_t>(skip));
            if (less == own) return true;
        }
        return false;
    };
    // …赤豆当归散主之 over 赤小豆当归散方: one character of the name left out inside it.
    const auto lacksOne = [&](std::size_t n) {
        if (n > said.size() || n + 1 != own.size()) return false;
        const std::vector<std::string> end(said.end() - static_cast<std::ptrdiff_t>(n), said.end());
        for (std::size_t skip = 1; skip + 1 < own.size(); ++skip) {
            std::vector<std::string> less = own;
            less.erase(less.begin() + static_cast<std::ptrdiff_t>(skip));
            if (less == end) return true;
        }
        return false;
    };
    // …桂枝去芍药加蜀漆牡蛎龙骨救逆汤主之 over 桂枝救逆汤方: the name line shortens the clause's
    // name, keeping its first two characters and its last two, the others in their order.
    const auto shortens = [&](std::size_t n) {
        if (n > said.size() || own.size() < 4) return false;
        const std::vector<std::string> end(said.end() - static_cast<std::ptrdiff_t>(n), said.end());
        if (end[0] != own[0] || end[1] != own[1] || end[n - 1] != own.back() ||
            end[n - 2] != own[own.size() - 2])
            return false;
        std::size_t matched = 0;
        for (const std::string& c : end)
            if (matched < own.size() && c == own[matched]) ++matched;
        return matched == own.size();
    };
    constexpr std::size_t kLongestFullName = 16;
    if (named == 0 && own.size() >= kSureByOneOther)
        named = differsInOne(own.size())       ? own.size()
                : differsInOne(own.size() + 1) ? own.size() + 1
                : lacksOne(own.size() - 1)     ? own.size() - 1
                                               : 0;
    for (std::size_t n = own.size() + 2; named == 0 && n <= kLongestFullName; ++n)
        if (shortens(n)) named = n;
    if (named == 0 && !sendsBelow) return {};
    std::size_t line = starts.size() - 1;
    while (line > 0 && continuesAClause(lines[first + line - 1], indents, shape) &&
           !prescribes(lines[first + line - 1]))
        --line;
    std::string before;
    for (std::size_t c = 0; c + named < said.size(); ++c) before += said[c];
    before.erase(0, std::min(starts[line], before.size()));
    return proseOf(lastClause(before));
}

}  // namespace remedies
