#include "status_texts.h"

QString listingStatus(int count) {
    return QStringLiteral("共") + QString::number(count) + QStringLiteral("条信息");
}

QString searchStatus(const QString& keyword, int count) {
    return QStringLiteral("关于") + keyword + QStringLiteral("的信息,共搜索到") +
           QString::number(count) + QStringLiteral("条");
}
