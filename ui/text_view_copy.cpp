// Reading a remedy: the clicked row's text one section per line, and copying it.
#include "Unit1.h"
#include "dialogs/message_box.h"
#include "match_ranges.h"
#include "remedy_text.h"
#include "ui_Unit1.h"

void TForm1::DBGrid1CellClick(const QModelIndex&) {
    // A closed query has no text to show: the grid's one empty row is not a remedy.
    if (!ADOQuery1.isOpen() || ADOQuery1.recordCount() == 0) return;
    const QString content = QString::fromStdString(ADOQuery1.fieldText(2));
    ui->Memo_Info->setPlainText(remedyDisplayText(content));
    ui->Memo_Info->showMatches(search::matchRanges(content, searchedForms_));
}

void TForm1::Button_CopyClick() {
    if (ui->Memo_Info->toPlainText().isEmpty()) {
        dialogs::showMessage(QStringLiteral("请选择一条信息再复制！"));
        return;
    }
    ui->Memo_Info->selectAll();
    ui->Memo_Info->copy();
    dialogs::showMessage(QStringLiteral("该信息已经拷贝到剪切板."));
}
