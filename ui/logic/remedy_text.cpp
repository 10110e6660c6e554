/*
 * Edits a copy; a text that begins with "【" gets an empty first line.
 */
#include "remedy_text.h"

QString remedyDisplayText(const QString& content) {
    QString text = content;
    text.replace(QStringLiteral("【"), QStringLiteral("\r\n【"));
    text.remove(QLatin1Char('#'));
    return text;
}
