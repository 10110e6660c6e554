#pragma once

#include <string_view>

namespace db {

// True when `text` holds the bytes of `sought` (not empty) in a row.
bool holdsBytes(std::string_view text, std::string_view sought);

}  // namespace db
