#pragma once

#include <QString>
#include <QUrl>

// The address of a vendor page: "http://" + host + "/?qq=Tosvarin" + version. The version is the
// user's own text, so it is percent-encoded and can change the query value only.
QUrl linkAddress(const QString& host, const QString& version);
