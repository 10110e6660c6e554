#pragma once

#include <string>

#include "ngram_index.h"

namespace db {

// The serialized n-gram index of `table` in the SQLite file at `path`, tied to the file's bytes.
// Throws DatabaseError naming the cause (an unreadable file, a text that is not valid UTF-8).
std::string indexDatabaseFile(const std::string& path, const IndexedTable& table);

}  // namespace db
