#include "mandoku_text.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace remedies {
namespace {

constexpr std::string_view kIndent = "\u3000";
constexpr std::string_view kLineMark = "\u00b6";

std::string cleaned(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        if (raw.substr(i, kLineMark.size()) == kLineMark) {
            i += kLineMark.size();
        } else if (raw[i] == '<') {  // <pb:...> inside a line
            const std::size_t end = raw.find('>', i);
            i = end == std::string_view::npos ? raw.size() : end + 1;
        } else if (raw[i] == '&' && raw.substr(i, 3) == "&KR") {
            const std::size_t end = raw.find(';', i);
            out += "□";  // a character that Unicode lacks
            i = end == std::string_view::npos ? raw.size() : end + 1;
        } else if (raw[i] == '\r') {
            ++i;
        } else {
            out += raw[i++];
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        out.emplace_back(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string noteText(std::string_view groups) {
    std::string out;
    std::size_t i = 0;
    while ((i = groups.find('(', i)) != std::string_view::npos) {
        const std::size_t end = groups.find(')', i);
        const std::string_view inner = groups.substr(i + 1, (end == std::string_view::npos ? groups.size() : end) - i - 1);
        const std::size_t slash = inner.find('/');
        out += inner.substr(0, slash);
        if (slash != std::string_view::npos) out += inner.substr(slash + 1);
        if (end == std::string_view::npos) break;
        i = end + 1;
    }
    return out;
}

namespace {

// "12" → "卷十二": some books number their juan in figures.
std::string juanLabel(const std::string& property) {
    if (property.empty() || property.find_first_not_of("0123456789") != std::string::npos) return property;
    static const char* kDigits[] = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    const int n = std::stoi(property);
    std::string out = "卷";
    if (n >= 100) out += std::string(kDigits[n / 100]) + "百";
    if (n % 100 >= 10) out += (n % 100 >= 20 || n >= 100 ? std::string(kDigits[n % 100 / 10]) : std::string()) + "十";
    else if (n >= 100 && n % 10) out += "〇";
    if (n % 10 || n == 0) out += kDigits[n % 10];
    return out;
}

}  // namespace

Juan parseJuan(std::string_view content) {
    Juan juan;
    int number = 0;
    bool blank = false;
    std::size_t start = 0;
    while (start <= content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        const std::string_view raw = content.substr(start, end - start);
        start = end + 1;
        ++number;
        if (raw.starts_with("#")) {
            constexpr std::string_view kJuan = "#+PROPERTY: JUAN ";
            if (raw.starts_with(kJuan)) {
                std::string label(raw.substr(kJuan.size()));
                while (!label.empty() && (label.back() == ' ' || label.back() == '\r')) label.pop_back();
                juan.label = juanLabel(label);
            }
            continue;
        }
        std::string text = cleaned(raw);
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
        juan.lines.push_back(std::move(line));
        if (end == content.size()) break;
    }
    return juan;
}

Juan readJuan(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    Juan juan = parseJuan(content.str());
    juan.path = path;
    return juan;
}

}  // namespace remedies
