#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace db {

// Connection strings are "Key=Value;Key=Value". A value that holds ';' or '"' or starts with a
// space is written in double quotes, with each inner quote doubled.
std::string quoteConnectionValue(std::string_view value);

// The value of `key` (compared without regard to ASCII case), unquoted; nullopt when absent.
// Throws DatabaseError when the string is malformed.
std::optional<std::string> connectionValue(std::string_view connectionString, std::string_view key);

}  // namespace db
