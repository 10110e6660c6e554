#include "formula_parser.h"

#include <algorithm>
#include <set>

namespace remedies {
namespace {

constexpr std::string_view kSpace = "\u3000";

bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view p) { return text.starts_with(p); });
}

// The words that end a formula's name in these books.
bool endsLikeAFormulaName(const std::string& name) {
    static const std::set<std::string> kEndings = {
        "丸", "圓", "圎", "円", "散", "湯", "飲", "丹", "膏", "煎", "子", "酒", "餅", "錠",
        "露", "粥", "茶", "漿", "丼", "劑", "煑", "汁", "末", "粉", "餌", "醴", "灰", "霜", "香",
        "丁", "䴵", "圗", "法", "糕", "羹", "蜜", "油", "醋", "藥", "餻"};
    const std::vector<std::string> chars = characters(name);
    return !chars.empty() && kEndings.count(chars.back()) > 0;
}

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

// Running text with its double-line notes in full-width parentheses.
std::string proseOf(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('(', i);
        out += withoutSpaces(text.substr(i, open == std::string_view::npos ? std::string_view::npos : open - i));
        if (open == std::string_view::npos) break;
        std::size_t end = open;
        // Adjacent groups are one note cut by a column break.
        while (end < text.size() && text[end] == '(') {
            const std::size_t close = text.find(')', end);
            end = close == std::string_view::npos ? text.size() : close + 1;
        }
        const std::string note = withoutSpaces(noteText(text.substr(open, end - open)));
        if (!note.empty()) out += "（" + note + "）";
        i = end;
    }
    return out;
}

int length(const std::string& text) { return static_cast<int>(characters(text).size()); }

// Splits a name line into the name, its notes and the rest.
struct NameLine {
    std::string name;
    std::vector<std::string> notes;
    std::string rest;
};

NameLine splitNameLine(const std::string& text) {
    NameLine out;
    std::size_t i = 0;
    while (i < text.size() && text[i] != '(' && text.compare(i, kSpace.size(), kSpace) != 0) ++i;
    out.name = text.substr(0, i);
    while (i < text.size() && text[i] == '(') {
        std::size_t end = i;
        while (end < text.size() && text[end] == '(') {
            const std::size_t close = text.find(')', end);
            end = close == std::string::npos ? text.size() : close + 1;
        }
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

struct Token {
    std::string name;
    std::string note;
    bool noteOnly = false;     // a line that starts with a note continues the last one
    bool spaceAfter = false;   // followed by a full-width space inside the line
};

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
        while (i < text.size() && text[i] == '(') {
            const std::size_t close = text.find(')', i);
            i = close == std::string::npos ? text.size() : close + 1;
        }
        token.note = withoutSpaces(noteText(text.substr(notes, i - notes)));
        tokens.push_back(std::move(token));
    }
    return tokens;
}

}  // namespace

bool FormulaParser::known(const std::string& name) const {
    const auto found = vocabulary_.find(name);
    return found != vocabulary_.end() && found->second >= 2;
}

void FormulaParser::learn(const Juan& juan) {
    for (const SourceLine& line : juan.lines) {
        if (line.indent < 2) continue;
        const std::vector<Token> tokens = tokensOf(line.text);
        // The last token may be cut by the column's end; the others stand whole.
        for (std::size_t t = 0; t + 1 < tokens.size(); ++t) {
            if (t == 0) continue;
            if (!tokens[t].name.empty() && length(tokens[t].name) <= 8) ++vocabulary_[tokens[t].name];
        }
    }
}

std::vector<Ingredient> FormulaParser::ingredients(const std::vector<const SourceLine*>& lines) const {
    std::vector<Ingredient> out;
    bool openAtLineEnd = false;  // the last ingredient ended the line bare: it may go on
    for (const SourceLine* line : lines) {
        std::vector<Token> tokens = tokensOf(line->text);
        for (std::size_t t = 0; t < tokens.size(); ++t) {
            Token& token = tokens[t];
            if (t == 0 && !out.empty()) {
                if (token.noteOnly) {
                    out.back().note += token.note;
                    openAtLineEnd = false;
                    continue;
                }
                if (openAtLineEnd && !token.name.empty()) {
                    const std::string joined = out.back().name + token.name;
                    const bool split = known(out.back().name) && known(token.name) && !known(joined);
                    if (!split) {
                        out.back().name = joined;
                        out.back().note = token.note;
                        continue;
                    }
                }
            }
            if (token.noteOnly) {
                if (!out.empty()) out.back().note += token.note;
                continue;
            }
            out.push_back({token.name, token.note});
        }
        openAtLineEnd = !tokens.empty() && !tokens.back().noteOnly && tokens.back().note.empty() &&
                        !tokens.back().spaceAfter;
    }
    return out;
}

void FormulaParser::parse(const Juan& juan, std::vector<Formula>& formulas,
                          std::vector<Rejection>& rejected) const {
    const std::vector<SourceLine>& lines = juan.lines;
    std::string outer, inner;
    std::size_t i = 0;
    auto reject = [&](const char* reason, const SourceLine& line) {
        rejected.push_back({reason, line.text, line.number});
    };
    while (i < lines.size()) {
        const SourceLine& line = lines[i];
        if (line.indent >= 2) {
            // A heading between formulas: a 門 two steps in, a topic three steps in that opens
            // commentary or a run of formulas. Other lines here are the rest of a rejected formula.
            const std::string heading = withoutSpaces(line.text.substr(0, line.text.find('(')));
            const bool opensSomething = i + 1 < lines.size() && (lines[i + 1].indent == 0 || lines[i + 1].indent >= 3);
            const bool isHeading = length(heading) >= 2 && length(heading) <= 12 &&
                                   line.text.find(kSpace) == std::string::npos &&
                                   (line.indent == 2 ? std::string_view(heading).ends_with("門") : opensSomething);
            if (isHeading) {
                (line.indent == 2 ? outer : inner) = heading;
                if (line.indent == 2) inner.clear();
            }
            ++i;
            continue;
        }
        if (line.indent == 1) {
            ++i;
            continue;
        }
        // An unindented line: a formula's name line when ingredients follow its continuation.
        std::size_t next = i + 1;
        while (next < lines.size() && lines[next].indent == 1 &&
               !startsWithAny(lines[next].text, {"右", "上"}))
            ++next;
        if (next >= lines.size() || lines[next].indent < 2 || lines[next].text == "方") {
            i = next > i + 1 ? next : i + 1;  // commentary
            continue;
        }
        Formula formula;
        formula.juan = juan.label;
        formula.section = inner.empty() ? outer : outer.empty() ? inner : outer + "·" + inner;
        formula.firstLine = line.number;
        NameLine nameLine = splitNameLine(line.text);
        std::string indication = nameLine.rest;
        for (std::size_t c = i + 1; c < next; ++c) indication += lines[c].text;
        formula.name = nameLine.name;
        // 千金 writes 某某湯方: the name is 某某湯. A line ending in 方 after anything else is an
        // indication (治…方), not a name.
        if (std::string_view(formula.name).ends_with("方")) {
            const std::string stem = formula.name.substr(0, formula.name.size() - std::string_view("方").size());
            if (endsLikeAFormulaName(stem) && !std::string_view(stem).ends_with("方")) formula.name = stem;
        }
        formula.nameNotes = nameLine.notes;
        formula.indication = indicationOf(proseOf(indication));

        std::vector<const SourceLine*> ingredientLines;
        std::size_t at = next;
        while (at < lines.size() && lines[at].indent >= 2) ingredientLines.push_back(&lines[at++]);
        std::string usage;
        if (at < lines.size() && lines[at].indent == 1 && startsWithAny(lines[at].text, {"右", "上"})) {
            while (at < lines.size() && lines[at].indent == 1) usage += lines[at++].text;
        }
        formula.lastLine = lines[at - 1].number;
        formula.ingredients = ingredients(ingredientLines);
        formula.usage = proseOf(usage);
        i = at;

        const int nameLength = length(formula.name);
        if (formula.name == "又方" || formula.name == "又" || formula.name == "一方") {
            reject("unnamed formula (又方)", line);
        } else if (nameLength < 2 || nameLength > 16) {
            reject("name shorter than 2 or longer than 16 characters", line);
        } else if (startsWithAny(formula.name, {"治", "療", "右", "上", "凡", "又"}) ||
                   !endsLikeAFormulaName(formula.name)) {
            reject("first line does not name a formula", line);
        } else if (formula.usage.empty()) {
            reject("no usage paragraph beginning with 右 or 上", line);
        } else if (formula.ingredients.empty()) {
            reject("no ingredients", line);
        } else {
            formulas.push_back(std::move(formula));
        }
    }
}

}  // namespace remedies
