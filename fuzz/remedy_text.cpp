// The memo's layout of a stored text on any input: it only adds a line break before each "【"
// and takes out each "#".
#include "remedy_text.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString content =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString shown = remedyDisplayText(content);

    QString expected = content;
    expected.remove(QLatin1Char('#'));
    QString undone = shown;
    undone.replace(QStringLiteral("\r\n【"), QStringLiteral("【"));
    if (undone != expected) std::abort();
    if (shown.count(QStringLiteral("\r\n【")) != content.count(QStringLiteral("【"))) std::abort();
    if (shown.contains(QLatin1Char('#'))) std::abort();
    return 0;
}
