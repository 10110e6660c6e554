#include "remedy_record.h"

#include <map>

#include "text_pieces.h"
#include "utf8_text.h"

namespace remedies {
namespace {

// 子芩五痫煎幼幼新书, 平肺散肘后方: an other name, then the book that gives it without its 出.
// Where the book begins in `name` (its size where none follows).
std::size_t citedBookAt(const std::string& name) {
    constexpr int kShortestBook = 2;
    constexpr int kLongestBook = 8;
    const std::vector<std::string> chars = characters(name);
    if (chars.empty() || std::string_view("方书录鉴论集经").find(chars.back()) == std::string::npos)
        return name.size();
    std::size_t at = name.size();
    for (std::size_t n = chars.size(); n-- > 2;) {
        at -= chars[n].size();
        const int book = static_cast<int>(chars.size() - n);
        if (book > kLongestBook) break;
        if (book >= kShortestBook && !endsLikeAFormulaName(chars[n]) &&
            endsLikeAFormulaName(name.substr(0, at)) && !name.substr(0, at).ends_with("方"))
            return at;
    }
    return name.size();
}

// Other names are given on the name line as 一名X (several: 一名X一名Y).
// The books written straight after other names go to `books`.
std::vector<std::string> otherNames(const std::string& note, std::vector<std::string>& books) {
    std::vector<std::string> names;
    const std::string marker = "一名";
    std::size_t at = note.find(marker);
    if (at == std::string::npos) return names;
    while (at != std::string::npos) {
        const std::size_t next = note.find(marker, at + marker.size());
        std::string name =
            note.substr(at + marker.size(),
                        next == std::string::npos ? std::string::npos : next - at - marker.size());
        // 一名某某散出某書: the name, then the book it is cited from.
        const std::size_t cited = name.find("出", std::string_view("出").size());
        if (cited != std::string::npos) name.erase(cited);
        if (const std::size_t book = citedBookAt(name); book < name.size()) {
            books.push_back(name.substr(book));
            name.erase(book);
        }
        // 一名作散: the formula is also made as a powder; that is no name.
        if (!name.empty() && !name.starts_with("作")) names.push_back(name);
        at = next;
    }
    return names;
}

// 一名千金丸 told in the running text of what it treats or how it is taken: the other name, up
// to the first word that ends a formula's name, taken out of the text. An other name right after
// another formula's name (兼服栀子金花丸一名济急解毒丸) is that formula's, and stays.
void takeOtherNamesFromProse(std::string& text, const std::string& ownName,
                             std::vector<std::string>& aliases) {
    constexpr std::string_view kEnds = "汤丸散丹膏饮圆煎";
    constexpr std::size_t kLongestName = 10;
    std::size_t at = 0;
    while ((at = text.find("名", at)) != std::string::npos) {
        // Positions in the text are bytes, but the neighbours are compared as whole characters, so
        // the text before 名 is split anew for each hit.
        const std::vector<std::string> before = characters(text.substr(0, at));
        const std::size_t markerStart =
            before.empty() ? at : at - before.back().size();  // 一名, 又名, 二名…
        if (before.empty() ||
            std::string_view("一又二三四五").find(before.back()) == std::string_view::npos) {
            at += std::string_view("名").size();
            continue;
        }
        std::size_t prev = before.size() - 1;  // what stands before the marker
        if (prev > 0 && before[prev - 1] == "（") --prev;
        // In 丸一名 the character before the marker ends another formula's name. In 为丸一名 it only
        // tells the form the medicine is made into, so a 为 before it lets the other name be taken.
        const bool afterAName = prev > 0 &&
                                kEnds.find(before[prev - 1]) != std::string_view::npos &&
                                !(prev > 1 && before[prev - 2] == "为");
        const std::vector<std::string> after =
            characters(text.substr(at + std::string_view("名").size()));
        std::string name;
        bool found = false;
        // The name ends at the first kEnds character from the second place on, so 丹砂丸 is not cut
        // at 丹. A stop word before that, or ten characters without an ending, means no name is
        // found.
        for (std::size_t n = 0; n < after.size() && n < kLongestName; ++n) {
            if (std::string_view("治服此使用以名之（）").find(after[n]) != std::string_view::npos)
                break;
            name += after[n];
            if (n > 0 && kEnds.find(after[n]) != std::string_view::npos) {
                if (after[n] == "饮" && n + 1 < after.size() && after[n + 1] == "子")
                    name += after[n + 1];  // 饮子
                found = true;
                break;
            }
        }
        // The text stays as it is; stepping past this 名 keeps the loop from finding it again.
        if (!found || afterAName) {
            at += std::string_view("名").size();
            continue;
        }
        std::size_t end = at + std::string_view("名").size() + name.size();
        // The cut starts at the marker character, not at 名. Brackets take three bytes each and go
        // only as a pair, so no single one is left behind or lost.
        std::size_t from = markerStart;
        // (一名某某散) standing alone as a note goes with its brackets.
        if (text.compare(end, std::string_view("）").size(), "）") == 0 && from >= 3 &&
            text.compare(from - 3, 3, "（") == 0)
            from -= 3, end += 3;
        // The formula's own name is cut from the text as well, but is not listed as another name.
        if (name != ownName) aliases.push_back(name);
        text.erase(from, end - from);
        // The text has closed up over the cut, so the search resumes where the cut began.
        at = from;
    }
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : separator) + part;
    return out;
}

}  // namespace

Record makeRecord(const Formula& formula, const std::string& bookTitle,
                  const std::string& sourceFile) {
    std::vector<std::string> citations, aliases;
    for (std::string note : formula.nameNotes) {
        // A note may give the book it is cited from, other names (一名…, 又名…), or both, in
        // either order.
        for (std::string_view marker : {"又名", "亦名"})
            for (std::size_t at; (at = note.find(marker)) != std::string::npos;)
                note.replace(at, marker.size(), "一名");
        const std::size_t named = note.find("一名");
        if (named == std::string::npos) {
            citations.push_back(note);
            continue;
        }
        if (named > 0) citations.push_back(note.substr(0, named));
        const std::string rest = note.substr(named);
        const std::vector<std::string> names = otherNames(rest, citations);
        aliases.insert(aliases.end(), names.begin(), names.end());
        const std::size_t cited = rest.rfind("出");
        if (cited != std::string::npos && cited > std::string_view("一名").size())
            citations.push_back(rest.substr(cited));
    }
    // An other name noted inside the indication: …（一名某某散）, …（又名羊肝丸出经验良方）
    std::string indication = formula.indication;
    for (std::string_view marker : {"（又名", "（亦名"})
        for (std::size_t at; (at = indication.find(marker)) != std::string::npos;)
            indication.replace(at, marker.size(), "（一名");
    for (std::size_t at; (at = indication.find("（一名")) != std::string::npos;) {
        const std::size_t end = indication.find("）", at);
        if (end == std::string::npos) break;
        const std::string note = indication.substr(at + std::string_view("（").size(),
                                                   end - at - std::string_view("（").size());
        const std::vector<std::string> names = otherNames(note, citations);
        aliases.insert(aliases.end(), names.begin(), names.end());
        indication.erase(at, end + std::string_view("）").size() - at);
    }
    // The book it is cited from, noted at the end of what it treats: …并宜服之（出圣济方）, or
    // only its name: …进美饮食（御药院方）.
    if (indication.ends_with("）")) {
        const std::size_t at = indication.rfind("（");
        const std::size_t from = at + std::string_view("（").size();
        const std::string note =
            at == std::string::npos
                ? std::string()
                : indication.substr(from, indication.size() - std::string_view("）").size() - from);
        constexpr int kLongestBookName = 10;
        const bool namesABook =
            note.starts_with("出") ||
            (note.ends_with("方") && length(note) <= kLongestBookName &&
             note.find("见") == std::string::npos && note.find("）") == std::string::npos &&
             note.find("疑") == std::string::npos && note.find("名") == std::string::npos);
        if (namesABook) {
            citations.push_back(note.starts_with("出") ? note : "出" + note);
            indication.erase(at);
        }
    }
    takeOtherNamesFromProse(indication, formula.name, aliases);
    std::string usage = formula.usage;
    takeOtherNamesFromProse(usage, formula.name, aliases);
    std::string source = "《" + bookTitle + "》" + formula.juan;
    if (!formula.section.empty()) source += "·" + formula.section;
    if (!citations.empty()) source += "（" + joined(citations, "，") + "）";

    std::vector<std::string> parts;
    for (const Ingredient& ingredient : formula.ingredients)
        parts.push_back(ingredient.note.empty() ? ingredient.name
                                                : ingredient.name + "（" + ingredient.note + "）");

    std::string content = formula.name + "【来源】" + source;
    if (!aliases.empty()) content += "【异名】" + joined(aliases, "、");
    if (!parts.empty()) content += "【组成】" + joined(parts, "、");
    if (!usage.empty()) content += "【用法】" + usage;
    if (!indication.empty()) content += "【主治】" + indication;
    if (!formula.modifications.empty()) content += "【加减】" + joined(formula.modifications, "；");
    if (!formula.commentary.empty()) content += "【方论】" + formula.commentary;
    if (!formula.verse.empty()) content += "【方歌】" + joined(formula.verse, "，") + "。";

    Record record;
    record.name = formula.name;
    record.title = record.name;
    record.content = content;
    record.book = bookTitle;
    record.sourceFile = sourceFile;
    record.firstLine = formula.firstLine;
    record.lastLine = formula.lastLine;
    return record;
}

void numberRepeatedTitles(std::vector<Record>& records) {
    // The names A, B, A get the titles A1, B, A2. The count is complete before numbering starts,
    // so the first A is numbered too. Only the title changes, so a second call gives the same
    // result.
    std::map<std::string, int> total, seen;
    for (const Record& record : records) ++total[record.name];
    for (Record& record : records) {
        if (total[record.name] > 1)
            record.title = record.name + std::to_string(++seen[record.name]);
    }
}

}  // namespace remedies
