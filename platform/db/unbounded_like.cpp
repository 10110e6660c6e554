#include "unbounded_like.h"

#include <sqlite3.h>

#include <cstring>
#include <vector>

#include "database_error.h"

namespace db {
namespace {

// Decodes UTF-8 leniently, as the engine does: a stray byte stands for itself.
std::vector<char32_t> decode(const unsigned char* s) {
    std::vector<char32_t> out;
    while (*s) {
        char32_t c = *s++;
        if (c >= 0xC0) {
            int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            c &= 0x3F >> more;
            while (more-- > 0 && (*s & 0xC0) == 0x80) c = (c << 6) | (*s++ & 0x3F);
        }
        out.push_back(c);
    }
    return out;
}

char32_t folded(char32_t c) { return c < 0x80 && c >= 'A' && c <= 'Z' ? c + 32 : c; }

// A pattern read once for the whole statement: its characters and how many of them are not '%'.
struct Pattern {
    std::vector<char32_t> chars;
    std::size_t fixed = 0;
};

Pattern patternOf(const unsigned char* bytes) {
    Pattern pattern;
    for (char32_t c : decode(bytes)) {
        // A run of '%' means what one '%' means; one keeps each row's match short.
        if (c == U'%' && !pattern.chars.empty() && pattern.chars.back() == U'%') continue;
        pattern.chars.push_back(c);
        pattern.fixed += c == U'%' ? 0 : 1;
    }
    return pattern;
}

// Greedy match that falls back to the last '%': linear for patterns without '%'.
bool matches(const Pattern& pattern, const unsigned char* textBytes) {
    // A text of fewer bytes than the pattern's fixed characters cannot hold them.
    if (std::strlen(reinterpret_cast<const char*>(textBytes)) < pattern.fixed) return false;
    const std::vector<char32_t>& p = pattern.chars;
    const std::vector<char32_t> t = decode(textBytes);
    if (pattern.fixed > t.size()) return false;
    std::size_t i = 0, j = 0, star = p.size(), resume = 0;
    while (j < t.size()) {
        if (i < p.size() && p[i] == U'%') {
            star = i++;
            resume = j;
        } else if (i < p.size() && (p[i] == U'_' || folded(p[i]) == folded(t[j]))) {
            ++i;
            ++j;
        } else if (star != p.size()) {
            i = star + 1;
            j = ++resume;
        } else {
            return false;
        }
    }
    while (i < p.size() && p[i] == U'%') ++i;
    return i == p.size();
}

void likeFunction(sqlite3_context* context, int, sqlite3_value** argv) {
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
}

}  // namespace

bool unboundedLikeMatch(const unsigned char* patternBytes, const unsigned char* textBytes) {
    return matches(patternOf(patternBytes), textBytes);
}

void registerUnboundedLike(sqlite3* db) {
    const int rc = sqlite3_create_function_v2(db, "unbounded_like", 2,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                              likeFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw DatabaseError(sqlite3_errmsg(db));
}

}  // namespace db
