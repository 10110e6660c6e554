/*
 * Writes and reads the values of "Key=Value;" settings. quoteConnectionValue quotes exactly what
 * connectionValue would otherwise split or trim, so a quoted value reads back unchanged. The
 * reader scans from left to right with one position, taking a name, then a quoted or plain value,
 * and stops at the first name that matches.
 */
#include "connection_string.h"

#include <algorithm>
#include <cctype>

#include "database_error.h"

namespace db {
namespace {

bool sameKey(std::string_view a, std::string_view b) {
    // The characters pass as unsigned because std::tolower is undefined for negative values other
    // than EOF.
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

std::string quoteConnectionValue(std::string_view value) {
    // Spaces at either end count because the reader trims plain values. An empty value needs no
    // quotes.
    const bool needsQuotes = value.find_first_of(";\"") != std::string_view::npos ||
                             (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!needsQuotes) return std::string(value);
    std::string quoted = "\"";
    for (char c : value) {
        // Doubling marks an inner quote as data: a"b is written "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::optional<std::string> connectionValue(std::string_view text, std::string_view key) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t equals = text.find('=', pos);
        if (equals == std::string_view::npos) {
            // Spaces after the last ';' end the string normally; any other text without '=' is an
            // error.
            if (trimmed(text.substr(pos)).empty()) break;
            throw DatabaseError("malformed connection string: a setting has no '='");
        }
        const std::string_view name = trimmed(text.substr(pos, equals - pos));
        std::size_t cursor = equals + 1;
        while (cursor < text.size() && text[cursor] == ' ') ++cursor;
        std::string value;
        if (cursor < text.size() && text[cursor] == '"') {
            ++cursor;
            for (;;) {
                if (cursor >= text.size())
                    throw DatabaseError("malformed connection string: unterminated quote");
                if (text[cursor] == '"') {
                    // Two quotes in a row stand for one and the value goes on; a single one closes
                    // it. A ';' in between is plain data.
                    if (cursor + 1 < text.size() && text[cursor + 1] == '"') {
                        value += '"';
                        cursor += 2;
                        continue;
                    }
                    ++cursor;
                    break;
                }
                value += text[cursor++];
            }
            while (cursor < text.size() && text[cursor] == ' ') ++cursor;
            if (cursor < text.size() && text[cursor] != ';')
                throw DatabaseError("malformed connection string: text after a quoted value");
        } else {
            // Without a ';' the value runs to the end of the text. Later '=' signs belong to it:
            // "A=b=c" gives "b=c".
            const std::size_t end = std::min(text.find(';', cursor), text.size());
            value = std::string(trimmed(text.substr(cursor, end - cursor)));
            cursor = end;
        }
        // When a key is repeated, the first setting wins.
        if (sameKey(name, key)) return value;
        // The cursor stands on the ';' or at the end of the text, so one step further starts the
        // next name or ends the loop.
        pos = cursor + 1;
    }
    return std::nullopt;
}

}  // namespace db
