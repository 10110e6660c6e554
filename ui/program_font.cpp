#include "program_font.h"

#include <QFontDatabase>
#include <QStringList>
#include <algorithm>

QFont programFont() {
    const QStringList wanted = {QStringLiteral("宋体"), QStringLiteral("SimSun"),
                                QStringLiteral("Noto Serif CJK SC"),
                                QStringLiteral("AR PL UMing CN")};
    QFont font;
    // Only a face the desktop really has: a name it knows only as an alias stands for some other
    // face (often one without Chinese), which would then draw the Latin text and leave the
    // Chinese to a second, fallback face.
    const QStringList installed = QFontDatabase::families();
    const auto found = std::find_if(wanted.begin(), wanted.end(), [&](const QString& family) {
        return installed.contains(family, Qt::CaseInsensitive);
    });
    if (found != wanted.end())
        font.setFamily(*found);
    else
        font.setFamilies(wanted);
    font.setPixelSize(13);
    return font;
}
