#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace remedies {

// The code points of a UTF-8 text, each as its own bytes.
std::vector<std::string> characters(std::string_view text);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view text);

// The code point of one character as `characters` returns it.
char32_t codePoint(std::string_view character);

}  // namespace remedies
