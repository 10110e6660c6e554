#include "banner.h"

#include <QImage>
#include <QResource>
#include <cctype>
#include <stdexcept>
#include <string>

namespace {

const char* const kBanner = ":/images/banner.ppm";

[[noreturn]] void fail(const std::string& cause) {
    throw std::runtime_error(std::string("the banner ") + kBanner + " " + cause);
}

// The header's next number: white space, then decimal digits.
int readNumber(const QByteArray& bytes, qsizetype& at) {
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    int value = 0;
    const qsizetype start = at;
    while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])) &&
           value < 1 << 16)
        value = value * 10 + (bytes[at++] - '0');
    if (at == start || value >= 1 << 16) fail("has a damaged header");
    return value;
}

}  // namespace

QPixmap bannerPixmap() {
    const QResource resource{QString::fromLatin1(kBanner)};
    if (!resource.isValid()) fail("is missing from the executable");
    const QByteArray bytes = resource.uncompressedData();
    if (!bytes.startsWith("P6")) fail("is not a binary netpbm colour picture");
    qsizetype at = 2;
    const int width = readNumber(bytes, at);
    const int height = readNumber(bytes, at);
    if (readNumber(bytes, at) != 255) fail("does not have 8-bit channels");
    ++at;  // the one white-space byte before the pixels
    const qsizetype rowBytes = qsizetype{width} * 3;
    if (bytes.size() - at != rowBytes * height) fail("does not hold its pixels");
    const QImage pixels(reinterpret_cast<const uchar*>(bytes.constData() + at), width, height,
                        rowBytes, QImage::Format_RGB888);
    return QPixmap::fromImage(pixels);
}
