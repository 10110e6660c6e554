#include "text_pieces.h"

#include <algorithm>
#include <regex>
#include <set>

#include "mandoku_text.h"

namespace remedies {
namespace {

// The end of a run of note groups that starts at `open`; adjacent groups are one note cut by a
// column break.
std::size_t endOfNotes(std::string_view text, std::size_t open) {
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
        out += withoutSpaces(text.substr(i, open == std::string_view::npos ? std::string_view::npos : open - i));
        if (open == std::string_view::npos) break;
        const std::size_t end = endOfNotes(text, open);
        const std::string note = withoutSpaces(noteText(text.substr(open, end - open)));
        if (!note.empty()) out += "（" + note + "）";
        i = end;
    }
    return out;
}

bool isJuanMark(std::string_view text) {
    static const std::regex mark("^\\S{2,12}卷[一二三四五六七八九十百〇]+$");
    return std::regex_match(text.begin(), text.end(), mark);
}

bool endsLikeAFormulaName(std::string_view name) {
    static const std::set<std::string, std::less<>> kEndings = {
        "丸", "圓", "圎", "円", "散", "湯", "飲", "丹", "膏", "煎", "子", "酒", "餅", "錠", "露",
        "粥", "茶", "漿", "劑", "煑", "汁", "末", "粉", "餌", "醴", "灰", "霜", "香", "丁", "䴵",
        "法", "糕", "羹", "蜜", "油", "醋", "藥", "餻"};
    const std::vector<std::string> chars = characters(name);
    return !chars.empty() && kEndings.count(chars.back()) > 0;
}

std::string formulaNameOf(const std::string& name) {
    if (!std::string_view(name).ends_with("方")) return name;
    const std::string stem = name.substr(0, name.size() - std::string_view("方").size());
    return endsLikeAFormulaName(stem) ? stem : name;
}

const char* namingProblem(const std::string& name) {
    if (name == "又方" || name == "又" || name == "一方") return "unnamed formula (又方)";
    const int n = length(name);
    if (n < 2 || n > 16) return "name shorter than 2 or longer than 16 characters";
    if (startsWithAny(name, {"右", "上", "凡", "又", "已上"}) || !endsLikeAFormulaName(name))
        return "first line does not name a formula";
    return nullptr;
}

NameLine splitNameLine(const std::string& text) {
    NameLine out;
    std::size_t i = 0;
    while (i < text.size() && text[i] != '(' && text.compare(i, kSpace.size(), kSpace) != 0) ++i;
    out.name = text.substr(0, i);
    while (i < text.size() && text[i] == '(') {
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

std::string indicationOf(std::string text) {
    for (std::string_view word : {"主治", "治", "療", "主"}) {
        if (std::string_view(text).starts_with(word)) return text.substr(word.size());
    }
    return text;
}

std::vector<Token> tokensOf(const std::string& text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (text.compare(i, kSpace.size(), kSpace) == 0) {
            if (!tokens.empty()) tokens.back().spaceAfter = true;
            i += kSpace.size();
        }
        if (i >= text.size()) break;
        Token token;
        const std::size_t start = i;
        while (i < text.size() && text[i] != '(' && text.compare(i, kSpace.size(), kSpace) != 0) ++i;
        token.name = text.substr(start, i - start);
        token.noteOnly = token.name.empty();
        const std::size_t notes = i;
        i = endOfNotes(text, i);
        token.note = withoutSpaces(noteText(text.substr(notes, i - notes)));
        tokens.push_back(std::move(token));
    }
    return tokens;
}

}  // namespace remedies
