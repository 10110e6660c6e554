#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace search {

struct TextRange {
    int start = 0;
    int length = 0;
    bool operator==(const TextRange&) const = default;
};

// Every occurrence of each form in a stored remedy text, overlapping ones included, with ASCII
// letters compared as LIKE compares them: as places in the text as the memo lays it out (a line
// break before each "【" counts one place, every "#" is gone), in order of their start.
QList<TextRange> matchRanges(const QString& content, const QStringList& forms);

}  // namespace search
