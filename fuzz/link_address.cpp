// The vendor link for any version text: the first byte picks the host, the rest is the version.
// Whatever the version holds, the address stays on that host and path, and the version comes
// back whole as the value of the query.
#include "link_address.h"

#include <QUrl>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const QString hosts[] = {QStringLiteral("www.ombrelin.example"),
                                    QStringLiteral("www.dorvessa.example")};
    const QString& host = hosts[data[0] % 2];
    const QString version = QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                              static_cast<qsizetype>(size - 1));
    const QUrl url = linkAddress(host, version);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host() != host ||
        url.path() != QLatin1String("/") || url.hasFragment())
        std::abort();
    // The query read back byte for byte (Qt's own decoder turns noncharacters such as U+FFFF
    // into U+FFFD, which would hide what the address really carries).
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    const QByteArray value = query.mid(std::string_view("qq=Tosvarin").size());
    if (!query.startsWith("qq=Tosvarin") || value.contains('&') || value.contains('#') ||
        QByteArray::fromPercentEncoding(value) != version.toUtf8())
        std::abort();
    return 0;
}
