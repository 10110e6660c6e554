/*
 * Turns text ranges into extra selections, which colour the view without editing the document,
 * then moves the cursor to the first.
 */
#include "match_memo.h"

#include <QTextCursor>

void MatchMemo::showMatches(const QList<search::TextRange>& ranges) {
    QList<QTextEdit::ExtraSelection> marks;
    // characterCount() includes the document's closing paragraph separator, which is not text.
    const int end = document()->characterCount() - 1;
    for (const search::TextRange& range : ranges) {
        if (range.start + range.length > end) break;
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(document());
        mark.cursor.setPosition(range.start);
        mark.cursor.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        mark.format.setBackground(matchColor_);
        marks.append(mark);
    }
    setExtraSelections(marks);
    if (marks.isEmpty()) return;
    QTextCursor first(document());
    // The loop stops at the first range that does not fit, so having a mark means the front range
    // fitted.
    first.setPosition(ranges.front().start);
    setTextCursor(first);
    ensureCursorVisible();
}
