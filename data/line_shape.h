#pragma once

#include <string>
#include <vector>

#include "mandoku_text.h"

// How lines stand on the page: how full a column is, and which lines are headings.
namespace remedies {

// How many character cells a line fills: a double-line note fills as many as its longer half.
int cells(const SourceLine& line);

// The column length of a juan: the commonest length of its longer lines. A line that fills its
// column goes on in the next; one that stops short ends its paragraph.
class LineShape {
  public:
    explicit LineShape(const std::vector<SourceLine>& lines);
    bool isFull(const SourceLine& line) const { return cells(line) >= full_ - 1; }
    int full() const { return full_; }

  private:
    int full_ = 0;
};

enum class HeadingLevel {
    None,
    Title,   // 钦定四库全书, a juan's title or closing line
    Outer,   // a 门
    Inner,   // a topic
    Marker,  // 方: the formulas of the topic follow
};

// A juan's title or closing line: 普济方卷一百九十三, with or without its author.
bool isJuanMark(const std::string& text);

// Each line's heading level, found before anything else so that no formula swallows one.
std::vector<HeadingLevel> headingsOf(const std::vector<SourceLine>& lines, const LineShape& shape);

// The headings in force: 门 · topic.
// The 门 and topic a formula stands under. A juan that opens with topics and no 门 of its own
// goes on in the 门 of the juan before it (卷一百八十 in 消渴门).
class HeadingChain {
  public:
    explicit HeadingChain(std::string doorAbove = {}) : above_(std::move(doorAbove)) {}
    void take(HeadingLevel level, const SourceLine& line);
    std::string text() const;
    const std::string& door() const { return outer_; }

  private:
    std::string above_, outer_, inner_;
};

// The 门 a juan ends in, given the one it began in.
std::string lastDoorOf(const std::vector<SourceLine>& lines, const std::string& doorAbove);

// "卷五十五" of a juan's title line (普济方卷五十五), or nothing.
std::string juanOfTitle(const std::string& text);

// A heading's text without its (论) note.
std::string headingText(const std::string& text);

}  // namespace remedies
