/*
 * Joins the address as encoded bytes and parses it strictly, so a malformed host gives an invalid
 * QUrl.
 */
#include "link_address.h"

QUrl linkAddress(const QString& host, const QString& version) {
    const QByteArray address = QByteArrayLiteral("http://") + host.toUtf8() +
                               QByteArrayLiteral("/?qq=Tosvarin") +
                               QUrl::toPercentEncoding(version);
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}
