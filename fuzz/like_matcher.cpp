// Our LIKE against the engine's own on any pattern and text: the input is the pattern, a NUL
// byte and the text. Any disagreement, direct or through the function a statement calls, is a
// fault.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/unbounded_like.h"

namespace {

// Opened and prepared on the first call, then kept for the whole process, so each input costs only
// a bind and a step.
sqlite3_stmt* comparison() {
    static sqlite3_stmt* stmt = [] {
        sqlite3* db = nullptr;
        sqlite3_stmt* prepared = nullptr;
        if (sqlite3_open(":memory:", &db) != SQLITE_OK) std::abort();
        db::registerUnboundedLike(db);
        // LIKE has the text on its left, while the function takes the pattern first; the numbered
        // parameters let both use the same two bindings.
        if (sqlite3_prepare_v2(db, "SELECT ?2 LIKE ?1, unbounded_like(?1, ?2)", -1, &prepared,
                               nullptr) != SQLITE_OK)
            std::abort();
        return prepared;
    }();
    return stmt;
}

// Prints both inputs as hex, since they may hold unprintable bytes, then aborts, so it never
// returns to the caller.
void report(const char* what, const std::string& pattern, const std::string& text, int engine,
            int ours) {
    std::fprintf(stderr, "%s disagrees with LIKE (%d, ours %d) on pattern", what, engine, ours);
    for (unsigned char c : pattern) std::fprintf(stderr, " %02X", c);
    std::fprintf(stderr, " and text");
    for (unsigned char c : text) std::fprintf(stderr, " %02X", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Only the first NUL splits. Without one, the whole input is the pattern and the text is
    // empty.
    const std::size_t split = input.find('\0');
    const std::string pattern = input.substr(0, split);
    const std::string text = split == std::string::npos ? std::string() : input.substr(split + 1);

    sqlite3_stmt* stmt = comparison();
    // SQLITE_STATIC makes no copy: pattern and text must stay alive and unchanged until the step
    // is done.
    sqlite3_bind_text(stmt, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    if (sqlite3_step(stmt) != SQLITE_ROW) std::abort();
    const int engine = sqlite3_column_int(stmt, 0);
    const int function = sqlite3_column_int(stmt, 1);
    // The columns are read before this, and the shared statement must be reset before the next
    // input can be bound.
    sqlite3_reset(stmt);
    const int direct =
        db::unboundedLikeMatch(reinterpret_cast<const unsigned char*>(pattern.c_str()),
                               reinterpret_cast<const unsigned char*>(text.c_str()));
    if (function != engine) report("unbounded_like()", pattern, text, engine, function);
    if (direct != engine) report("unboundedLikeMatch", pattern, text, engine, direct);
    return 0;
}
