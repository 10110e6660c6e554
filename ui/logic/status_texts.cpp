/*
 * Builds the status bar's sentences by joining fixed Chinese text with counts and names; a widened
 * search reuses the ordinary search sentence.
 */
#include "status_texts.h"

QString listingStatus(int count) {
    return QStringLiteral("共") + QString::number(count) + QStringLiteral("条信息");
}

QString searchStatus(const QString& keyword, int count) {
    return QStringLiteral("关于") + keyword + QStringLiteral("的信息,共搜索到") +
           QString::number(count) + QStringLiteral("条");
}

// Only the keyword part differs from searchStatus: 甘草 with the other name 国老 and 3 rows gives
// "关于甘草（含国老）的信息,共搜索到3条".
QString widenedSearchStatus(const QString& keyword, const QStringList& otherNames, int count) {
    return searchStatus(keyword + QStringLiteral("（含") + otherNames.join(QStringLiteral("、")) +
                            QStringLiteral("）"),
                        count);
}

QString otherNamesHint(int extraRows, const QStringList& otherNames) {
    QStringList quoted;
    for (const QString& name : otherNames)
        quoted << QStringLiteral("“") + name + QStringLiteral("”");
    return QStringLiteral("另有") + QString::number(extraRows) + QStringLiteral("条作") +
           quoted.join(QStringLiteral("、"));
}
