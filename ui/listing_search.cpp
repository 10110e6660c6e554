// Refresh and Search: what the grid lists and the count in the status bar, and the other names
// the second panel offers.
#include <QHeaderView>

#include "Unit1.h"
#include "book_search.h"
#include "db/connection.h"
#include "dialogs/message_box.h"
#include "other_name_counts.h"
#include "search_statements.h"
#include "status_texts.h"
#include "ui_Unit1.h"

namespace {

QStringList qStrings(const std::vector<std::string>& texts) {
    QStringList list;
    for (const std::string& text : texts) list << QString::fromStdString(text);
    return list;
}

void prepare(db::Query& query, const search::Statement& statement) {
    query.close();
    query.setSql({});
    query.setSql(statement.sql);
    for (std::size_t i = 0; i < statement.parameters.size(); ++i)
        query.bindText(static_cast<int>(i) + 1, statement.parameters[i]);
}

}  // namespace

void TForm1::Button_RefreshClick() {
    clearOtherNames();
    searchedForms_.clear();
    ADOQuery1.close();
    ADOQuery1.setSql({});
    ADOQuery1.setSql(search::statements::kListAll);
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
    clearOtherNames();
    const search::Engine engine = searchEngine();
    const search::SearchPlan plan = search::bookSearchPlanner().plan(keyword.toStdString(), engine);
    prepare(ADOQuery1, plan.statement);
    ADOQuery1.open();
    searchedForms_ = qStrings(plan.highlighted);
    setStatusText(searchStatus(keyword, ADOQuery1.recordCount()));
    offerOtherNames(plan, engine);
    finishSearch();
}

void TForm1::StatusPanel1Click() {
    if (otherNames_.extraRows == 0) return;
    const search::OtherNames offered = std::exchange(otherNames_, {});
    clearOtherNames();
    prepare(ADOQuery1, offered.widened.statement);
    ADOQuery1.open();
    searchedForms_ = qStrings(offered.widened.highlighted);
    setStatusText(widenedSearchStatus(QString::fromStdString(offered.widened.keyword),
                                      qStrings(offered.names), ADOQuery1.recordCount()));
    finishSearch();
}

// What follows an opened search: the no-match message and the full list, and the layout.
void TForm1::finishSearch() {
    // The grid shows only the titles before any message covers it.
    applyColumnLayout();
    if (ADOQuery1.atEnd()) {
        dialogs::showMessage(QStringLiteral("对不起没有找到相关信息！请重新输入关键词"));
        ADOQuery1.close();
        ADOQuery1.setSql(search::statements::kListAll);
        ADOQuery1.open();
        applyColumnLayout();
    }
}

search::Engine TForm1::searchEngine() {
    return {ADOConnection1.hasSearchIndex(), ADOConnection1.likePatternLimit()};
}

void TForm1::offerOtherNames(const search::SearchPlan& plan, const search::Engine& engine) {
    const search::SearchPlanner& planner = search::bookSearchPlanner();
    otherNames_ = planner.otherNames(
        plan, engine, search::countOtherNames(ADOConnection1, planner, plan, engine));
    if (otherNames_.extraRows == 0) return;
    const QString hint = otherNamesHint(otherNames_.extraRows, qStrings(otherNames_.names));
    ui->StatusPanel1->setText(hint);
    ui->StatusPanel1->setAccessibleName(hint);
    ui->StatusPanel1->setAccessibleDescription(QStringLiteral("连同这些名称一起搜索"));
    ui->StatusPanel1->setEnabled(true);
}

void TForm1::clearOtherNames() {
    otherNames_ = {};
    if (ui->StatusPanel1->hasFocus()) ui->Button_Close->setFocus();
    ui->StatusPanel1->setEnabled(false);
    ui->StatusPanel1->setText({});
    ui->StatusPanel1->setAccessibleName(QStringLiteral("其他名称"));
    ui->StatusPanel1->setAccessibleDescription(QStringLiteral("搜索后显示药名的其他写法及其条数"));
}
