// The banner, the bottom links and buttons and the About links open the vendor's pages.
#include "Unit1.h"
#include "link_address.h"
#include "shell/url_opener.h"
#include "site_config.h"
#include "ui_Unit1.h"

void TForm1::openSite(const char* host) {
    shell::openUrl(linkAddress(QLatin1String(host), ui->Edit_SoftVer->text()));
}

void TForm1::Image1Click() { openSite(site::kOfficialHost); }
void TForm1::Label8Click() { openSite(site::kSupportHost); }
void TForm1::Label6Click() { openSite(site::kPartnerHost); }
void TForm1::Button_WebClick() { openSite(site::kOfficialHost); }
void TForm1::Button_UpdataClick() { openSite(site::kSupportHost); }
void TForm1::Label3Click() { openSite(site::kOfficialHost); }
void TForm1::Label5Click() { openSite(site::kSupportHost); }
