#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace remedies {

// One text line of a mandoku file: its indentation (leading full-width spaces) and its text with
// the line mark, page breaks and missing-glyph entities dealt with. Double-line notes stay as
// "(a/b)" groups for the parser.
struct SourceLine {
    int indent = 0;
    std::string text;
    int number = 0;  // 1-based line in the file
    bool paragraphStart = false;  // an empty line stands before it
};

struct Juan {
    std::string path;
    std::string label;  // "卷一百一", from the file's JUAN property
    std::vector<SourceLine> lines;
};

// Reads a file. Header lines (#...), page-break lines and empty lines are dropped.
Juan readJuan(const std::string& path);
// Same, from text already in memory.
Juan parseJuan(std::string_view content);

// The code points of a UTF-8 text.
std::vector<std::string> characters(std::string_view text);

// A double-line note's text: each "(a/b)" group read as a + b, groups joined in order.
std::string noteText(std::string_view groups);

}  // namespace remedies
