/*
 * Tests one finished record and returns a message for the first rule it breaks, or nothing when it
 * holds them all. The title is tested first, then the content character by character, then the
 * content section by section. Since the first failure ends the run, a record with several faults
 * shows only one.
 */
#include "record_checks.h"

#include <string_view>

#include "line_shape.h"
#include "text_pieces.h"
#include "utf8_text.h"

namespace remedies {
namespace {

// Each piece runs from one 【 up to the next, label included; the formula's name, which stands
// before the first 【, belongs to no piece.
std::vector<std::string> sectionsOf(const std::string& content) {
    std::vector<std::string> out;
    for (std::size_t at = content.find("【"); at != std::string::npos;) {
        const std::size_t next = content.find("【", at + 1);
        out.push_back(
            content.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return out;
}

std::optional<std::string> titleProblem(const Record& record) {
    // The list excuses a real name from the lead words only, not from the juan mark test below
    // them.
    const bool listed = isRealNameBeginningLikeAnIndication(record.name);
    for (std::string_view lead : {"治", "右", "上", "又", "一方"})
        if (record.name.starts_with(lead) && !listed)
            return "the title begins with " + std::string(lead);
    if (isJuanMark(record.name) || record.name.find("钦定") != std::string::npos)
        return std::string("the title holds a juan mark");
    return std::nullopt;
}

}  // namespace

std::optional<std::string> brokenInvariant(const Record& record, const Simplifier& characters) {
    if (auto problem = titleProblem(record)) return problem;
    // The parameter hides the function of the same name, hence the qualified call.
    for (const std::string& c : remedies::characters(record.content)) {
        if (c == "□") continue;
        if (!characters.isPlain(c)) return "a character outside GBK and the allowed list: " + c;
        // The full-width （） that makeRecord writes are not among these marks, so notes pass.
        if (std::string_view("()/&<>[]¶\u3000 ").find(c) != std::string_view::npos)
            return "markup left in the text: " + c;
    }
    if (record.content.find("钦定四库全书") != std::string::npos)
        return std::string("a title block inside a section");
    for (const std::string& section : sectionsOf(record.content)) {
        // makeRecord writes the juan and the heading into this section, so they are no fault here.
        if (section.starts_with("【来源】")) continue;
        // A juan's closing line glued to a section: …嚼下类证普济本事方卷二.
        for (std::string_view title : {"方卷", "论卷"}) {
            const std::size_t at = section.find(title);
            // These characters take three bytes each in UTF-8. In 方卷二 the piece after 方卷 is 二,
            // which is reported. Where 方卷 ends the section the size test is needed: an empty piece
            // would be found at position 0 and count as a match.
            if (at != std::string::npos && at + title.size() + 3 <= section.size() &&
                std::string_view("一二三四五六七八九十第上")
                        .find(section.substr(at + title.size(), 3)) != std::string_view::npos)
                return "a juan mark inside " + section.substr(0, section.find("】") + 3);
        }
        if (section.find("（附论）") != std::string::npos ||
            section.find("（论）") != std::string::npos)
            return "a heading inside " + section.substr(0, section.find("】") + 3);
        if (section.starts_with("【组成】")) {
            // Each item is a drug with its note; a step of the usage or another formula is not.
            const std::string items = section.substr(std::string_view("【组成】").size());
            // An empty list or a trailing 、 yields an empty item, which passes. After the last
            // item start lies beyond the size, which ends the loop.
            for (std::size_t start = 0; start <= items.size();) {
                std::size_t end = items.find("、", start);
                if (end == std::string::npos) end = items.size();
                const std::string item = items.substr(start, end - start);
                const std::string name = item.substr(0, item.find("（"));
                for (std::string_view lead : {"右为", "右件", "右㕮咀", "上为", "上件", "已上",
                                              "以上", "又方", "一方", "治"})
                    if (name.starts_with(lead)) return "not a drug inside 【组成】: " + item;
                start = end + std::string_view("、").size();
            }
        }
    }
    return std::nullopt;
}

}  // namespace remedies
