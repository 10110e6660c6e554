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
class HeadingChain {
  public:
    void take(HeadingLevel level, const SourceLine& line);
    std::string text() const;

  private:
    std::string outer_, inner_;
};

// A heading's text without its (论) note.
std::string headingText(const std::string& text);

}  // namespace remedies
