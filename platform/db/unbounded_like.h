#pragma once

struct sqlite3;

namespace db {

// Registers unbounded_like(pattern, text): the engine's own LIKE ('%' any run, '_' one
// character, ASCII letters without regard to case, no escape) without its limit on the
// pattern's length.
void registerUnboundedLike(sqlite3* db);

// The match itself, on NUL-terminated UTF-8 texts.
bool unboundedLikeMatch(const unsigned char* pattern, const unsigned char* text);

}  // namespace db
