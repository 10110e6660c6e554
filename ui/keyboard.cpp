// Keys: Tab and Shift+Tab walk the tab order of the window description and never type into the
// memo or step between grid cells; Enter in the keyword box searches. No button is the default,
// so Enter and Esc press nothing anywhere else.
#include "Unit1.h"
#include "ui_Unit1.h"

void TForm1::setUpKeyboard() {
    ui->Memo_Info->setTabChangesFocus(true);
    ui->DBGrid1->setTabKeyNavigation(false);
    // The first stop of the tab order has the focus when the window opens.
    ui->PageControl1->setFocus(Qt::OtherFocusReason);
}
