#include "mandoku_text.h"

#include <fstream>
#include <sstream>
#include <utility>

namespace remedies {
namespace {

constexpr std::string_view kIndent = "\u3000";
constexpr std::string_view kLineMark = "\u00b6";

[[noreturn]] void fail(const std::string& path, int line, const std::string& why) {
    throw BookFormatError(path + ":" + std::to_string(line) + ": " + why);
}

bool isCode(std::string_view text) {
    if (text.size() != 8 || !text.starts_with("&KR") || text.back() != ';') return false;
    for (char c : text.substr(3, 4))
        if (c < '0' || c > '9') return false;
    return true;
}

// The line without its line mark, page breaks and carriage return; codes checked.
std::string cleaned(std::string_view raw, const std::string& path, int number) {
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        if (raw.substr(i, kLineMark.size()) == kLineMark) {
            i += kLineMark.size();
        } else if (raw[i] == '<') {  // <pb:...> inside a line
            const std::size_t end = raw.find('>', i);
            if (end == std::string_view::npos) fail(path, number, "a '<' mark without its '>'");
            i = end + 1;
        } else if (raw[i] == '>') {  // a stray mark of the transcription (昏>昏>)
            ++i;
        } else if (raw[i] == '&') {
            const std::string_view code = raw.substr(i, 8);
            if (!isCode(code)) fail(path, number, "a '&' that does not begin a code &KRnnnn;");
            out += code;
            i += code.size();
        } else if (raw[i] == '\r') {
            ++i;
        } else {
            out += raw[i++];
        }
    }
    return out;
}

// "12" → "卷十二": some books number their juan in figures (at most three).
std::string juanLabel(const std::string& property, const std::string& path, int line) {
    // One file writes its 卷 with a slip of the pen (淃七十三).
    if (!property.starts_with("卷") && property.size() > 3 && characters(property).size() > 1 &&
        std::string_view("一二三四五六七八九十百").find(property.substr(3, 3)) !=
            std::string_view::npos)
        return "卷" + property.substr(characters(property).front().size());
    if (property.empty() || property.find_first_not_of("0123456789") != std::string::npos)
        return property;
    if (property.size() > 3) fail(path, line, "a juan number of more than three figures");
    static const char* kDigits[] = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    const int n = std::stoi(property);
    std::string out = "卷";
    if (n >= 100) out += std::string(kDigits[n / 100]) + "百";
    if (n % 100 >= 10)
        out +=
            (n % 100 >= 20 || n >= 100 ? std::string(kDigits[n % 100 / 10]) : std::string()) + "十";
    else if (n >= 100 && n % 10)
        out += "〇";
    if (n % 10 || n == 0) out += kDigits[n % 10];
    return out;
}

// Follows the double-line notes across lines: a note may go on over a few line breaks, but
// never nests, never closes what is not open, and never runs on past the next formula's name
// (the longest note of the books spans four lines).
class NoteTracker {
  public:
    void follow(const SourceLine& line, const std::string& path) {
        if (open_ && ++linesOpen_ > kLongestNoteLines)
            fail(path, openedAt_, "a note '(' that does not close before the next name line");
        for (char c : line.text) {
            if (c == '(') {
                if (open_) fail(path, line.number, "a note '(' inside a note");
                open_ = true;
                openedAt_ = line.number;
                linesOpen_ = 0;
            } else if (c == ')') {
                if (!open_) fail(path, line.number, "a ')' that closes no note");
                open_ = false;
            }
        }
    }
    void finish(const std::string& path) const {
        if (open_)
            fail(path, openedAt_, "a note '(' that does not close before the end of the file");
    }

  private:
    static constexpr int kLongestNoteLines = 6;
    bool open_ = false;
    int openedAt_ = 0;
    int linesOpen_ = 0;
};

}  // namespace

std::string noteText(std::string_view groups) {
    std::string out;
    std::size_t i = 0;
    while ((i = groups.find('(', i)) != std::string_view::npos) {
        const std::size_t end = groups.find(')', i);
        const std::string_view inner =
            groups.substr(i + 1, (end == std::string_view::npos ? groups.size() : end) - i - 1);
        // One column break, or two where the note runs over three columns.
        for (const char c : inner)
            if (c != '/') out += c;
        if (end == std::string_view::npos) break;
        i = end + 1;
    }
    return out;
}

Juan parseJuan(std::string_view content, const std::string& path) {
    Juan juan;
    juan.path = path;
    NoteTracker notes;
    int number = 0;
    bool blank = false;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        const std::string_view raw = content.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!isValidUtf8(raw)) fail(path, number, "the line is not UTF-8");
        // Every text line ends with its mark: a line without it is where the file was cut.
        if (!raw.empty() && !raw.starts_with("#") && !std::string_view(raw).ends_with(kLineMark) &&
            !(raw.ends_with("\r") && raw.substr(0, raw.size() - 1).ends_with(kLineMark)))
            fail(path, number, "the line does not end with ¶ (the file is cut short?)");
        if (raw.starts_with("#")) {
            constexpr std::string_view kJuan = "#+PROPERTY: JUAN ";
            if (raw.starts_with(kJuan)) {
                std::string label(raw.substr(kJuan.size()));
                while (!label.empty() && (label.back() == ' ' || label.back() == '\r'))
                    label.pop_back();
                juan.label = juanLabel(label, path, number);
            }
            continue;
        }
        const std::string text = cleaned(raw, path, number);
        SourceLine line;
        line.number = number;
        std::string_view rest = text;
        while (rest.starts_with(kIndent)) {
            rest.remove_prefix(kIndent.size());
            ++line.indent;
        }
        if (rest.empty()) {
            blank = blank || !raw.starts_with("<pb:");
            continue;
        }
        line.text = std::string(rest);
        line.paragraphStart = std::exchange(blank, false);
        notes.follow(line, path);
        juan.lines.push_back(std::move(line));
    }
    notes.finish(path);
    // 註解傷寒論卷第十 over a file the edition numbered nine (its seventh and eighth juan share
    // one file): the juan is cited by its own title.
    if (!juan.lines.empty()) {
        const std::string& title = juan.lines.front().text;
        constexpr std::string_view kNumerals = "一二三四五六七八九十百";
        const std::size_t at = title.rfind("卷第");
        if (at != std::string::npos) {
            const std::string figure = title.substr(at + std::string_view("卷第").size());
            bool numeral = !figure.empty() && figure.size() % 3 == 0;
            for (std::size_t c = 0; numeral && c < figure.size(); c += 3)
                numeral = kNumerals.find(figure.substr(c, 3)) != std::string_view::npos;
            if (numeral) juan.label = "卷" + figure;
        }
    }
    // A book that names its juan 上, 中 and 下 (…卷之下) is cited so, not by the file's figure.
    if (!juan.lines.empty())
        for (const char* part : {"上", "中", "下"})
            if (juan.lines.front().text.ends_with(std::string("卷之") + part))
                juan.label = std::string("卷") + part;
    return juan;
}

Juan readJuan(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return parseJuan(content.str(), path);
}

}  // namespace remedies
