#pragma once

class QUrl;

namespace shell {

// Hands the address to the desktop's default handler (the browser for http); the outcome is the
// desktop's to report.
void openUrl(const QUrl& url);

}  // namespace shell
