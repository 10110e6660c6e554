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
    // 治… begins an indication; of the names only 治中湯 and its kin begin so. 者, 也, 當服 and
    // the like, or a late 宜, belong to commentary that ends in a formula's name.
    static const char* const kCommentaryWords[] = {"者", "也", "次服", "當服", "兼服", "服藥", "可治", "專治", "専治",
                                                   "主治", "宜服", "名曰", "瀉其"};
    const std::vector<std::string> chars = characters(name);
    const bool commentary = std::any_of(std::begin(kCommentaryWords), std::end(kCommentaryWords),
                                        [&](const char* word) { return name.find(word) != std::string::npos; }) ||
                            std::find(chars.begin() + std::min<std::size_t>(2, chars.size()), chars.end(), "宜") != chars.end();
    if (startsWithAny(name, {"右", "上", "凡", "又", "已上", "療"}) || (name.starts_with("治") && !name.starts_with("治中")) ||
        commentary || !endsLikeAFormulaName(name))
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

// 某某圓治… : the name runs to its first formula word (丸, 散, 湯…; 煎丸, 飲子 and the like
// taken whole), then come its notes and what it treats.
NameLine splitAtIndication(const std::string& text) {
    static const std::set<std::string> kFormulaWords = {"丸", "圓", "圎", "散", "湯", "丹", "飲", "煎", "膏", "餅", "鋌", "雪", "粉"};
    const std::vector<std::string> chars = characters(text);
    for (std::size_t i = 1; i < chars.size() && i < 16; ++i) {
        if (chars[i] == "(" || chars[i] == "　") break;
        if (!kFormulaWords.count(chars[i])) continue;
        while (i + 1 < chars.size() && (kFormulaWords.count(chars[i + 1]) || chars[i + 1] == "子")) ++i;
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
