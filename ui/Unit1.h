#pragma once

#include <QByteArray>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "db/connection.h"
#include "db/query.h"
#include "remedy_grid_model.h"
#include "search_plan.h"
#include "skin.h"

namespace Ui {
class Form1;
}
class DatabaseFileWrite;
class QWheelEvent;

// The one window: every control of the program, its start-up and its shut-down. The handlers of
// each group live in a file of their own beside this one.
class TForm1 : public QWidget {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* parent = nullptr);
    // Goes on with the database write that startDatabaseFileWrite() began.
    explicit TForm1(DatabaseFileWrite database, QWidget* parent = nullptr);
    ~TForm1() override;

    // Begins the start-up sequence's first steps, deleting and writing the database file, on a
    // thread of their own, so that the program can start them before the toolkit comes up.
    static DatabaseFileWrite startDatabaseFileWrite();

    Skin SkinData1;
    // Held on the database file from before its first byte is written until FormClose removes it.
    std::shared_ptr<db::FileLock> DatabaseLock;
    // The search index's bytes; the connection reads them in place, so they outlive it.
    QByteArray searchIndex;
    db::Connection ADOConnection1;
    db::Query ADOQuery1{ADOConnection1};
    RemedyGridModel DataSource1{ADOQuery1};

  public slots:
    void Button_CloseClick();
    void Button_RefreshClick();
    void Button_SearchClick();
    void StatusPanel1Click();
    void DBGrid1CellClick(const QModelIndex& index);
    void Button_CopyClick();
    void Image1Click();
    void Label8Click();
    void Label6Click();
    void Button_WebClick();
    void Button_UpdataClick();
    void Label3Click();
    void Label5Click();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormCreate(DatabaseFileWrite& database);
    void FormClose();
    bool GridWindowProc(QWheelEvent* event);

    template <typename Sender, typename Signal, typename... Args>
    void handle(Sender* sender, Signal signal, void (TForm1::*handler)(Args...));
    void connectHandlers();
    void fitLabels(QWidget* within, QWidget* except);
    void setUpGrid();
    void setUpKeyboard();
    void installGridWindowProc();
    void applyColumnLayout();
    void showClosedGrid();
    void followCurrentRecord(int row);
    void setStatusText(const QString& text);
    search::Engine searchEngine();
    void finishSearch();
    void offerOtherNames(const search::SearchPlan& plan, const search::Engine& engine);
    void clearOtherNames();
    void openSite(const char* host);

    std::unique_ptr<Ui::Form1> ui;
    search::OtherNames otherNames_;  // what the second panel offers
    QStringList searchedForms_;      // marked in the shown text after a search
};
