#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "utf8_text.h"

namespace remedies {

// One text line of a mandoku file: its indentation (leading full-width spaces) and its text with
// the line mark and page breaks removed. Double-line notes stay as "(a/b)" groups and codes for
// missing glyphs as "&KRnnnn;" for the character pipeline.
struct SourceLine {
    int indent = 0;
    std::string text;
    int number = 0;               // 1-based line in the file
    bool paragraphStart = false;  // an empty line stands before it
};

struct Juan {
    std::string path;
    std::string label;  // "卷一百一", from the file's JUAN property
    std::vector<SourceLine> lines;
    std::string doorAbove;  // the 门 the book's juan before ends in, which this one may go on
};

// A book file that breaks the format: the message names the file and line.
class BookFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads a file. Header lines (#...), page-break lines and empty lines are dropped; malformed
// markup (a note that does not close, a code without its ';', text that is not UTF-8) throws.
Juan readJuan(const std::string& path);
// Same, from text already in memory; `path` only names it in messages.
Juan parseJuan(std::string_view content, const std::string& path = "<text>");

// A double-line note's text: each "(a/b)" group read as a + b, groups joined in order.
std::string noteText(std::string_view groups);

}  // namespace remedies
