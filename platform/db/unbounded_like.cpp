#include "unbounded_like.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "database_error.h"
#include "engine_callback.h"

namespace db {
namespace {

// The engine's reading of UTF-8, to the letter, so that malformed text matches as it does in
// LIKE: a lead byte takes every continuation byte that follows it; a value below U+0080 (an
// overlong form), a surrogate, U+FFFE or U+FFFF reads as U+FFFD; any other byte stands for itself.
char32_t readChar(const unsigned char*& s) {
    // The bits that each lead byte from 0xC0 up contributes.
    static constexpr unsigned char kLeadBits[64] = {
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c,
        0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
        0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
        0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x00, 0x01, 0x02, 0x03,
        0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
    };
    std::uint32_t c = *s++;
    if (c < 0xC0) return c;
    c = kLeadBits[c - 0xC0];
    while ((*s & 0xC0) == 0x80) c = (c << 6) + (*s++ & 0x3F);
    if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE) c = 0xFFFD;
    return c;
}

// Only ASCII letters fold, and only against ASCII.
char32_t folded(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// A pattern read once for the whole statement: its characters and how many of them are not '%'.
struct Pattern {
    std::vector<char32_t> chars;
    std::size_t fixed = 0;
};

Pattern patternOf(const unsigned char* bytes) {
    Pattern pattern;
    while (*bytes) {
        const char32_t c = readChar(bytes);
        // A run of '%' means what one '%' means; one keeps each row's match short.
        if (c == U'%' && !pattern.chars.empty() && pattern.chars.back() == U'%') continue;
        pattern.chars.push_back(c);
        pattern.fixed += c == U'%' ? 0 : 1;
    }
    return pattern;
}

// Greedy match that falls back to the last '%': linear for patterns without '%'. The text is
// read as it goes, never copied.
bool matches(const Pattern& pattern, const unsigned char* text) {
    // Each fixed character of the pattern takes at least one byte of the text.
    if (std::strlen(reinterpret_cast<const char*>(text)) < pattern.fixed) return false;
    const std::vector<char32_t>& p = pattern.chars;
    const std::size_t none = p.size();
    std::size_t i = 0, star = none;
    const unsigned char* resume = nullptr;
    while (*text) {
        if (i < p.size() && p[i] == U'%') {
            star = i++;
            resume = text;
            continue;
        }
        const unsigned char* next = text;
        const char32_t c = readChar(next);
        if (i < p.size() && (p[i] == U'_' || folded(p[i]) == folded(c))) {
            ++i;
            text = next;
        } else if (star != none) {
            i = star + 1;
            readChar(resume);
            text = resume;
        } else {
            return false;
        }
    }
    while (i < p.size() && p[i] == U'%') ++i;
    return i == p.size();
}

void likeFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    reportingToEngine(context, [&] {
        const unsigned char* patternBytes = sqlite3_value_text(argv[0]);
        const unsigned char* text = sqlite3_value_text(argv[1]);
        if (patternBytes == nullptr || text == nullptr) return;  // NULL, as LIKE gives
        // The pattern is the same for every row: the engine keeps it read for us between calls.
        auto* pattern = static_cast<Pattern*>(sqlite3_get_auxdata(context, 0));
        if (pattern == nullptr) {
            sqlite3_set_auxdata(context, 0, new Pattern(patternOf(patternBytes)),
                                [](void* p) { delete static_cast<Pattern*>(p); });
            pattern = static_cast<Pattern*>(sqlite3_get_auxdata(context, 0));
            if (pattern == nullptr) return sqlite3_result_error_nomem(context);
        }
        sqlite3_result_int(context, matches(*pattern, text) ? 1 : 0);
    });
}

}  // namespace

bool unboundedLikeMatch(const unsigned char* patternBytes, const unsigned char* textBytes) {
    return matches(patternOf(patternBytes), textBytes);
}

void registerUnboundedLike(sqlite3* db) {
    const int rc =
        sqlite3_create_function_v2(db, "unbounded_like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, likeFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw DatabaseError(sqlite3_errmsg(db));
}

}  // namespace db
