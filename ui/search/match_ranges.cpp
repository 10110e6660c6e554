/*
 * Finds the searched names in the stored text and reports where they stand in the laid-out text,
 * with its added line breaks and without "#". Each hit is converted through a table of places. The
 * ranges come out sorted and without duplicates, though they may overlap.
 */
#include "match_ranges.h"

#include <algorithm>
#include <vector>

namespace search {
namespace {

// Changes ASCII letters one for one, so positions in the folded text also hold for the original.
QString foldAsciiCase(const QString& text) {
    QString folded = text;
    for (QChar& c : folded)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
    return folded;
}

}  // namespace

QList<TextRange> matchRanges(const QString& content, const QStringList& forms) {
    // Where each stored character stands once laid out.
    std::vector<int> place(static_cast<std::size_t>(content.size()));
    int at = 0;
    for (qsizetype i = 0; i < content.size(); ++i) {
        // The line break before "【" takes one position. In "甲#【乙" the places are 0, 1, 2 and 3,
        // position 1 being the break.
        if (content[i] == QChar(u'【')) ++at;
        place[static_cast<std::size_t>(i)] = at;
        if (content[i] != QLatin1Char('#')) ++at;
    }
    const QString text = foldAsciiCase(content);
    QList<TextRange> ranges;
    for (const QString& form : forms) {
        const QString sought = foldAsciiCase(form);
        if (sought.isEmpty()) continue;
        for (qsizetype found = text.indexOf(sought); found >= 0;
             found = text.indexOf(sought, found + 1)) {
            const auto last = static_cast<std::size_t>(found + sought.size() - 1);
            const int start = place[static_cast<std::size_t>(found)];
            // The end is exclusive. A "#" takes no room, so its place is already the end; a form
            // of "#" alone gives an empty range, dropped below.
            const int end =
                place[last] + (content[static_cast<qsizetype>(last)] == QLatin1Char('#') ? 0 : 1);
            if (end > start) ranges.append({start, end - start});
        }
    }
    std::sort(ranges.begin(), ranges.end(), [](const TextRange& a, const TextRange& b) {
        return a.start != b.start ? a.start < b.start : a.length < b.length;
    });
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    return ranges;
}

}  // namespace search
