// Refresh and Search: what the grid lists and the count in the status bar.
#include <QHeaderView>

#include "Unit1.h"
#include "db/connection.h"
#include "dialogs/message_box.h"
#include "status_texts.h"
#include "ui_Unit1.h"

namespace {

constexpr char kListAll[] = "Select * from data";
constexpr char kSearch[] = "Select * from data where 标题 like ?1 or 内容 like ?1";
// The same search for a pattern past the engine's limit on LIKE patterns, with the same meaning.
constexpr char kLongSearch[] =
    "Select * from data where unbounded_like(?1, 标题) or unbounded_like(?1, 内容)";

}  // namespace

void TForm1::Button_RefreshClick() {
    ADOQuery1.close();
    ADOQuery1.setSql({});
    ADOQuery1.setSql(kListAll);
    ADOQuery1.open();
    applyColumnLayout();
    setStatusText(listingStatus(ADOQuery1.recordCount()));
}

// A closed query leaves one empty column under an empty title and one empty row, whatever the
// last layout hid.
void TForm1::showClosedGrid() {
    QTableView* grid = ui->DBGrid1;
    grid->setColumnHidden(0, false);
    grid->setColumnWidth(0, grid->horizontalHeader()->defaultSectionSize());
}

void TForm1::Button_SearchClick() {
    const QString keyword = ui->searchkeyword->text();
    if (keyword.isEmpty()) {
        dialogs::showMessage(QStringLiteral("请输入搜索关键词！"));
        return;
    }
    ADOQuery1.close();
    ADOQuery1.setSql({});
    std::string pattern = QString(QLatin1Char('%') + keyword + QLatin1Char('%')).toStdString();
    const bool fitsLike = pattern.size() <= ADOConnection1.likePatternLimit();
    ADOQuery1.setSql(fitsLike ? kSearch : kLongSearch);
    ADOQuery1.bindText(1, std::move(pattern));
    ADOQuery1.open();
    setStatusText(searchStatus(keyword, ADOQuery1.recordCount()));
    if (ADOQuery1.atEnd()) {
        dialogs::showMessage(QStringLiteral("对不起没有找到相关信息！请重新输入关键词"));
        ADOQuery1.close();
        ADOQuery1.setSql(kListAll);
        ADOQuery1.open();
    }
    applyColumnLayout();
}
