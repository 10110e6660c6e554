#pragma once

#include <QColor>
#include <QPlainTextEdit>

#include "match_ranges.h"
#include "plain_text_memo.h"

// The text view: a plain-text memo (copies carry plain text only) that can mark places in its text
// (the searched names) in the skin's colour, without changing the text itself, so that a copy stays
// plain text.
class MatchMemo : public PlainTextMemo {
    Q_OBJECT
    Q_PROPERTY(QColor matchColor READ matchColor WRITE setMatchColor)
  public:
    using PlainTextMemo::PlainTextMemo;

    QColor matchColor() const { return matchColor_; }
    void setMatchColor(const QColor& colour) { matchColor_ = colour; }

    // Marks the ranges and scrolls the first into view; an empty list clears the marks.
    void showMatches(const QList<search::TextRange>& ranges);

  private:
    QColor matchColor_{0xf2, 0xcf, 0x6b};
};
