#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// Keywords that have broken searches elsewhere: quotes, LIKE's wildcards, SQL, spaces, characters
// beyond the basic plane, a lone surrogate, a NUL, direction marks and a combining accent.
inline QStringList hostileKeywords() {
    return {QStringLiteral("'"),
            QStringLiteral("\""),
            QStringLiteral("%"),
            QStringLiteral("_"),
            QStringLiteral("["),
            QStringLiteral("]"),
            QStringLiteral("\\"),
            QStringLiteral("--"),
            QStringLiteral("'; DROP TABLE data; --"),
            QStringLiteral(" "),
            QStringLiteral("mix_well"),
            QStringLiteral("abc"),
            QStringLiteral("100%"),
            QStringLiteral("😀"),
            QString(QChar(0xD800)),
            QString(QChar(0)) + QStringLiteral("示例"),
            QStringLiteral("\u200F示例\u200E"),
            QStringLiteral("e\u0301")};
}
