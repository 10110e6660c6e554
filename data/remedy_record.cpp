#include "remedy_record.h"

#include <map>

namespace remedies {
namespace {

// Other names are given on the name line as 一名X (several: 一名X一名Y).
std::vector<std::string> otherNames(const std::string& note) {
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
        if (!name.empty()) names.push_back(name);
        at = next;
    }
    return names;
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
    for (const std::string& note : formula.nameNotes) {
        // A note may give the book it is cited from, other names (一名…), or both, in either order.
        const std::size_t named = note.find("一名");
        if (named == std::string::npos) {
            citations.push_back(note);
            continue;
        }
        if (named > 0) citations.push_back(note.substr(0, named));
        const std::string rest = note.substr(named);
        const std::vector<std::string> names = otherNames(rest);
        aliases.insert(aliases.end(), names.begin(), names.end());
        const std::size_t cited = rest.rfind("出");
        if (cited != std::string::npos && cited > std::string_view("一名").size())
            citations.push_back(rest.substr(cited));
    }
    // An other name noted inside the indication: …（一名某某散）
    std::string indication = formula.indication;
    for (std::size_t at; (at = indication.find("（一名")) != std::string::npos;) {
        const std::size_t end = indication.find("）", at);
        if (end == std::string::npos) break;
        const std::string note = indication.substr(at + std::string_view("（").size(),
                                                   end - at - std::string_view("（").size());
        const std::vector<std::string> names = otherNames(note);
        aliases.insert(aliases.end(), names.begin(), names.end());
        indication.erase(at, end + std::string_view("）").size() - at);
    }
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
    content += "【用法】" + formula.usage;
    if (!indication.empty()) content += "【主治】" + indication;
    if (!formula.modifications.empty()) content += "【加减】" + joined(formula.modifications, "；");
    if (!formula.commentary.empty()) content += "【方论】" + formula.commentary;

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
    std::map<std::string, int> total, seen;
    for (const Record& record : records) ++total[record.name];
    for (Record& record : records) {
        if (total[record.name] > 1)
            record.title = record.name + std::to_string(++seen[record.name]);
    }
}

}  // namespace remedies
