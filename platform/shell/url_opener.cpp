#include "url_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace shell {

void openUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

}  // namespace shell
