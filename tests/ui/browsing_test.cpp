/*
 * Drives the form as a user does, with mouse, keyboard, wheel, input method and clipboard, and
 * compares the grid, the memo, the status line and the message boxes with what they should show.
 * For each test init builds a new FormFixture, which hands out the controls by name, and a
 * ModalWatcher, which collects the message boxes, so that a test can also show that none came up.
 * titlesMatching reads the same database file past the program and says what a search has to find.
 * Addresses of links end in capture, which keeps them in opened instead of starting a browser.
 */
#include <sqlite3.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QDesktopServices>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QUrl>
#include <QWheelEvent>

#include "clickable_label.h"
#include "form_fixture.h"
#include "hostile_keywords.h"

namespace {

// What the engine's own LIKE answers for the pattern, straight from the file: the oracle that the
// search must agree with.
QStringList titlesMatching(const QString& databasePath, const QByteArray& pattern) {
    // A read-only connection of its own, so that the form's connection and its open query are not
    // disturbed.
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "Select 标题 from data where 标题 like ?1 or 内容 like ?1", -1, &stmt,
                       nullptr);
    // The one binding serves both places of ?1. The length is given in bytes, so the pattern does
    // not end at a zero byte.
    sqlite3_bind_text(stmt, 1, pattern.constData(), static_cast<int>(pattern.size()),
                      SQLITE_TRANSIENT);
    QStringList titles;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        titles << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return titles;
}

// The angle is in eighths of a degree: 120 is one notch of a common wheel, and a positive y turns
// it up. sendEvent delivers directly, so the effect can be checked as soon as this returns.
void wheel(QWidget* viewport, QPoint angle) {
    QWheelEvent event(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(), angle,
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

// Where the scroll bar draws its handle, as its style lays it out.
QRect handleOf(const QScrollBar* bar) {
    // The scroll bar's own way of filling this option is protected, so it is filled from the
    // public getters. The style needs the range, the page step and the position to work out how
    // long the handle is and where it stands.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        bar);
}

}  // namespace

class BrowsingTest : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    // Called by its name through setUrlHandler, so it has to stay a slot called capture that takes
    // a QUrl.
    void capture(const QUrl& url) { opened << url; }

  private:
    std::unique_ptr<FormFixture> fixture;
    std::unique_ptr<ModalWatcher> watcher;

    void search(const QString& keyword) {
        fixture->control<QLineEdit>("searchkeyword")->setText(keyword);
        QTest::mouseClick(fixture->control<QPushButton>("Button_Search"), Qt::LeftButton);
    }
    void press(const char* button) {
        QTest::mouseClick(fixture->control<QPushButton>(button), Qt::LeftButton);
    }

  private slots:
    void init() {
        fixture = std::make_unique<FormFixture>();
        watcher = std::make_unique<ModalWatcher>();
        // The window is started last, when the watcher is already there to see a message box that
        // comes up with it.
        QVERIFY(QTest::qWaitForWindowExposed(&fixture->start()));
    }
    void cleanup() {
        // The form goes first, so that the watcher is still in place while it is torn down.
        fixture.reset();
        watcher.reset();
    }

    void searchListsTheMatchesInEitherColumn() {
        search(QStringLiteral("风热"));  // only in the text of 清风散
        QCOMPARE(fixture->titles(), QStringList{QStringLiteral("清风散")});
        QCOMPARE(fixture->status(), QStringLiteral("关于风热的信息,共搜索到1条"));
        search(QStringLiteral("示例丸"));
        QCOMPARE(fixture->titles(),
                 (QStringList{QStringLiteral("示例丸1"), QStringLiteral("示例丸2")}));
        QCOMPARE(fixture->currentRow(), 0);
        QVERIFY(fixture->grid()->isColumnHidden(2));
        QVERIFY(watcher->seen.isEmpty());
        // Refresh drops the search and lists the ten rows of the test database again.
        press("Button_Refresh");
        QCOMPARE(fixture->rows(), 10);
        QCOMPARE(fixture->status(), QStringLiteral("共10条信息"));
    }

    void noMatchSaysSoAndBringsTheFullListBack() {
        QCOMPARE(fixture->control<QLineEdit>("searchkeyword")->text(),
                 QStringLiteral("请输入搜索关键词"));
        press("Button_Search");  // the initial text is searched as typed
        QCOMPARE(watcher->texts(),
                 QStringList{QStringLiteral("对不起没有找到相关信息！请重新输入关键词")});
        // The status still tells of the search that found nothing, although the grid already shows
        // the full list. Bringing the list back opens the query anew, so the layout with its
        // hidden key column and the title's width has to be applied again.
        QCOMPARE(fixture->status(), QStringLiteral("关于请输入搜索关键词的信息,共搜索到0条"));
        QCOMPARE(fixture->rows(), 10);
        QVERIFY(fixture->grid()->isColumnHidden(0));
        QCOMPARE(fixture->grid()->columnWidth(1), 300);
    }

    void anEmptyKeywordLeavesTheQueryAlone() {
        search(QStringLiteral("示例丸"));
        // The message is all that happens: the two rows and the status of the search before stay.
        search(QString());
        QCOMPARE(watcher->texts(), QStringList{QStringLiteral("请输入搜索关键词！")});
        QCOMPARE(fixture->rows(), 2);
        QCOMPARE(fixture->status(), QStringLiteral("关于示例丸的信息,共搜索到2条"));
    }

    void chineseTypedThroughTheInputMethodIsSearched() {
        QLineEdit* box = fixture->control<QLineEdit>("searchkeyword");
        // The committed text is inserted at the cursor, so the initial text has to go first.
        box->clear();
        box->setFocus();
        // An input method delivers finished text in one event without key presses, which simulated
        // typing would not cover.
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("安神"));
        QApplication::sendEvent(box, &typed);
        press("Button_Search");
        QCOMPARE(fixture->titles(), QStringList{QStringLiteral("安神汤")});
    }

    void oddKeywordsGiveWhatLikeMeans_data() {
        QTest::addColumn<QString>("keyword");
        // The bytes in hexadecimal make a row name that is printable and different for each
        // keyword, whatever characters it holds.
        for (const QString& keyword : hostileKeywords())
            QTest::newRow(keyword.toUtf8().toHex().constData()) << keyword;
    }
    void oddKeywordsGiveWhatLikeMeans() {
        QFETCH(QString, keyword);
        // The keyword is not escaped, so its % and _ are wildcards for the oracle just as they are
        // for the program.
        const QStringList expected =
            titlesMatching(fixture->databasePath(),
                           QString(QLatin1Char('%') + keyword + QLatin1Char('%')).toUtf8());
        search(keyword);
        // Only a critical box means that the keyword broke the statement; the message that nothing
        // was found is a proper answer.
        for (const auto& seen : watcher->seen)
            QVERIFY2(seen.icon != QMessageBox::Critical, qPrintable(seen.text));
        if (expected.isEmpty()) {
            QCOMPARE(watcher->texts(),
                     QStringList{QStringLiteral("对不起没有找到相关信息！请重新输入关键词")});
            QCOMPARE(fixture->rows(), 10);
        } else {
            QCOMPARE(fixture->titles(), expected);
        }
        // Joined with + because a %1 inside a keyword would be taken for a place marker by a
        // chained arg().
        QCOMPARE(fixture->status(), QStringLiteral("关于") + keyword +
                                        QStringLiteral("的信息,共搜索到") +
                                        QString::number(expected.size()) + QStringLiteral("条"));
    }

    void aKeywordPastTheEnginesPatternLimitStillSearches() {
        // 草 takes three bytes in UTF-8, so this keyword has 300000, far beyond the 50000 that
        // SQLite allows a LIKE pattern by default.
        search(QString(100000, QChar(u'草')));
        // A QLineEdit cuts its text at 32767 characters unless told otherwise, so the size shows
        // that the whole keyword arrived.
        QCOMPARE(fixture->control<QLineEdit>("searchkeyword")->text().size(), 100000);
        QCOMPARE(watcher->texts(),
                 QStringList{QStringLiteral("对不起没有找到相关信息！请重新输入关键词")});
        QCOMPARE(fixture->rows(), 10);
        // Emptied so that the next check speaks only of the search that follows it.
        watcher->seen.clear();
        // However many % stand in a row they mean the same as one, which matches each row with a
        // title or a text.
        search(QString(100000, QLatin1Char('%')));
        QVERIFY(watcher->seen.isEmpty());
        QCOMPARE(fixture->rows(), 10);
        // For the same reason the long run before 风热 changes nothing, and the one remedy with 风热
        // is found.
        search(QString(60000, QLatin1Char('%')) + QStringLiteral("风热"));
        QCOMPARE(fixture->titles(), QStringList{QStringLiteral("清风散")});
    }

    void aClickShowsTheRemedyOneSectionPerLine() {
        clickRow(fixture->grid(), 1);
        QCOMPARE(
            fixture->memo(),
            QStringLiteral("清风散\n【来源】《示例方书》卷二\n【组成】薄荷、荆芥、防风（去芦）\n"
                           "【用法】为末，每服二钱\n【主治】风热头痛"));
        clickRow(fixture->grid(), 2);
        QVERIFY(
            fixture->memo().endsWith(QStringLiteral("\n【支持】Dorvessa网 www.dorvessa.example")));
        const QString shown = fixture->memo();
        // The arrow key moves the record from 2 to 3 but leaves the memo alone: the text follows
        // clicks, not the current record.
        QTest::keyClick(fixture->grid(), Qt::Key_Down);
        QCOMPARE(fixture->form->ADOQuery1.recordNumber(), 3);
        press("Button_Refresh");
        search(QStringLiteral("没有这个"));
        // Neither a refresh nor a search without a match clears the text shown last.
        QCOMPARE(fixture->memo(), shown);
        clickRow(fixture->grid(), 7);  // 空文方: null text
        QCOMPARE(fixture->memo(), QString());
    }

    // The listing never runs the statement that reads every text: the count comes from the
    // engine, the titles are read for the rows asked for, a text for the row clicked.
    void theListingIsRightWithoutReadingTheTexts() {
        QStringList started;
        // SQLite calls the function each time a statement starts to run. The lambda captures
        // nothing, as it has to become a plain C function pointer, so the list reaches it through
        // the context argument.
        sqlite3_trace_v2(
            fixture->form->ADOConnection1.handle(), SQLITE_TRACE_STMT,
            [](unsigned, void* log, void* stmt, void*) {
                static_cast<QStringList*>(log)->append(
                    QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))));
                return 0;
            },
            &started);
        press("Button_Refresh");
        QCOMPARE(fixture->status(), QStringLiteral("共10条信息"));
        QCOMPARE(fixture->rows(), 10);
        QCOMPARE(fixture->title(0), QStringLiteral("示例汤"));
        QCOMPARE(fixture->title(9), QStringLiteral("化痰丸"));
        // Brings the last row into view, since a click can only land on a row that is visible.
        fixture->grid()->scrollTo(fixture->grid()->model()->index(9, 1));
        clickRow(fixture->grid(), 9);
        QVERIFY2(fixture->memo().startsWith(QStringLiteral("化痰丸\n【来源】《示例方书》卷八")),
                 qPrintable(fixture->memo()));
        // Switched off before the list goes out of scope, or the connection would keep a pointer
        // to it.
        sqlite3_trace_v2(fixture->form->ADOConnection1.handle(), 0, nullptr, nullptr);
        // With an empty list the next check would pass without having seen a statement.
        QVERIFY(!started.isEmpty());
        QVERIFY2(!started.contains(QStringLiteral("Select * from data")),
                 qPrintable(started.join(u'|')));
        // Just one statement may name the text column: the one that reads the text of the clicked
        // row.
        QCOMPARE(started.filter(QStringLiteral("内容")).size(), 1);
    }

    void copyPutsWhatTheMemoHoldsOnTheClipboard() {
        // A known text, so that it shows when a refused copy touches the clipboard after all.
        QApplication::clipboard()->setText(QStringLiteral("untouched"));
        press("Button_Copy");
        QCOMPARE(watcher->texts(), QStringList{QStringLiteral("请选择一条信息再复制！")});
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("untouched"));

        clickRow(fixture->grid(), 0);
        press("Button_Copy");
        QCOMPARE(watcher->texts().last(), QStringLiteral("该信息已经拷贝到剪切板."));
        QCOMPARE(QApplication::clipboard()->text(), fixture->memo());
        QVERIFY(QApplication::clipboard()->text().contains(QLatin1Char('\n')));

        auto* memo = fixture->control<QPlainTextEdit>("Memo_Info");
        // What is copied is the memo as it stands, the user's own changes included, and not the
        // stored text of the record.
        memo->setPlainText(QStringLiteral("我的笔记\n第二行"));
        press("Button_Copy");
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("我的笔记\n第二行"));
    }

    void eachWheelEventMovesOneRow() {
        QWidget* viewport = fixture->grid()->viewport();
        db::Query& query = fixture->form->ADOQuery1;
        clickRow(fixture->grid(), 0);
        const QString shown = fixture->memo();
        wheel(viewport, QPoint(0, 120));  // up at the first row
        QCOMPARE(query.recordNumber(), 0);
        wheel(viewport, QPoint(0, -1200));  // a large turn is still one row
        QCOMPARE(query.recordNumber(), 1);
        QCOMPARE(fixture->currentRow(), 1);
        wheel(viewport, QPoint(0, 0));  // zero moves up
        QCOMPARE(query.recordNumber(), 0);
        // Nine of the twelve turns lead from record 0 to record 9; the other three have to leave
        // it there.
        for (int i = 0; i < 12; ++i) wheel(viewport, QPoint(0, -120));
        QCOMPARE(query.recordNumber(), 9);  // and stops at the last row
        QCOMPARE(fixture->currentRow(), 9);
        wheel(viewport, QPoint(-120, 0));  // sideways is not the vertical wheel
        QCOMPARE(query.recordNumber(), 9);
        // The wheel moved through the whole list, yet the memo still holds the text of the row
        // clicked at the start.
        QCOMPARE(fixture->memo(), shown);
        QVERIFY(watcher->seen.isEmpty());
    }

    void copyLeavesPlainTextOnly() {
        clickRow(fixture->grid(), 1);
        press("Button_Copy");
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        // With no other format on offer, pasting into a word processor brings no fonts or colours
        // along.
        QCOMPARE(copied->formats(), QStringList{QStringLiteral("text/plain")});
        QCOMPARE(copied->text(), fixture->memo());
        // Five lines, the title and four sections, have four breaks between them.
        QCOMPARE(copied->text().count(QLatin1Char('\n')), 4);

        // The memo's own Ctrl+C gives the same.
        auto* memo = fixture->control<QPlainTextEdit>("Memo_Info");
        // Emptied first, or the text from the button's copy would pass for the result of Ctrl+C.
        QApplication::clipboard()->clear();
        memo->setFocus();
        memo->selectAll();
        QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->mimeData()->formats(),
                 QStringList{QStringLiteral("text/plain")});
        QCOMPARE(QApplication::clipboard()->text(), fixture->memo());
    }

    void theWheelOverEveryPartOfTheGridMovesOneRecord() {
        QTableView* grid = fixture->grid();
        // Rows and a title wide enough that both scroll bars show.
        for (int row = 0; row < fixture->rows(); ++row) grid->setRowHeight(row, 60);
        grid->setColumnWidth(1, 2000);
        // Makes the horizontal bar count in pixels, so that a single very wide column gives its
        // handle a long way to go.
        grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        // The bars appear only once the event loop has done the layout, hence the waiting check.
        QTRY_VERIFY(grid->verticalScrollBar()->isVisible() &&
                    grid->horizontalScrollBar()->isVisible());
        // The corner button of a table view has no accessor, so it is found by its type among the
        // children.
        auto* corner = grid->findChild<QAbstractButton*>();
        QVERIFY(corner != nullptr);
        const QList<QPair<const char*, QWidget*>> parts = {
            {"cells", grid->viewport()},
            {"title row", grid->horizontalHeader()->viewport()},
            {"record indicator", grid->verticalHeader()->viewport()},
            {"vertical scroll bar", grid->verticalScrollBar()},
            {"horizontal scroll bar", grid->horizontalScrollBar()},
            {"corner", corner},
            {"frame", grid},
        };
        db::Query& query = fixture->form->ADOQuery1;
        // Each part goes one down, one up, one down again for a turn of three notches, and stays
        // for a sideways turn. It thus ends one record further on, so the seven parts need seven
        // rows below the starting one.
        for (const auto& [part, widget] : parts) {
            const int before = query.recordNumber();
            const int scrolledBefore = grid->horizontalScrollBar()->value();
            wheel(widget, QPoint(0, -120));
            QVERIFY2(query.recordNumber() == before + 1, part);
            QCOMPARE(fixture->currentRow(), before + 1);
            wheel(widget, QPoint(0, 120));
            QVERIFY2(query.recordNumber() == before, part);
            wheel(widget, QPoint(0, -360));
            QVERIFY2(query.recordNumber() == before + 1, part);
            wheel(widget, QPoint(-120, 0));  // sideways passes on and moves no record
            QVERIFY2(query.recordNumber() == before + 1, part);
            // A sideways turn may have scrolled the view; put back, the next part starts from the
            // same picture.
            grid->horizontalScrollBar()->setValue(scrolledBefore);
        }
        QVERIFY(watcher->seen.isEmpty());

        // The scroll bars still scroll the view, and leave the current record where it is.
        const int record = query.recordNumber();
        QScrollBar* vertical = grid->verticalScrollBar();
        vertical->setValue(0);
        // At value 0 the handle stands at the top, so a click near the lower end falls beside it
        // and scrolls down.
        QTest::mouseClick(vertical, Qt::LeftButton, Qt::NoModifier,
                          QPoint(vertical->width() / 2, vertical->height() - 30));
        QVERIFY(vertical->value() > 0);
        QScrollBar* horizontal = grid->horizontalScrollBar();
        horizontal->setValue(0);
        // Where the handle lies depends on the style, and a press beside it would not start a
        // drag.
        const QPoint handle = handleOf(horizontal).center();
        QTest::mousePress(horizontal, Qt::LeftButton, Qt::NoModifier, handle);
        QTest::mouseMove(horizontal, handle + QPoint(60, 0));
        QTest::mouseRelease(horizontal, Qt::LeftButton, Qt::NoModifier, handle + QPoint(60, 0));
        QVERIFY(horizontal->value() > 0);
        QCOMPARE(query.recordNumber(), record);
    }

    void aFailedOpeningLeavesOneEmptyColumnAndOneEmptyRow() {
        search(QStringLiteral("示例丸"));  // the layout hides the first and last columns
        clickRow(fixture->grid(), 0);
        const QString shown = fixture->memo();
        // Closed first, so that the next action has to open the file again and meets the damage.
        fixture->form->ADOConnection1.close();
        QFile damaged(fixture->databasePath());
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Without the header that a SQLite file begins with, the engine reports that this is no
        // database.
        damaged.write(QByteArray(8192, 'Z'));
        damaged.close();
        QTableView* grid = fixture->grid();
        // The search box still holds 示例丸, so both buttons get as far as opening the query.
        for (const char* action : {"Button_Refresh", "Button_Search"}) {
            // Emptied for each button, so that each has to bring up exactly one message.
            watcher->seen.clear();
            press(action);
            QCOMPARE(watcher->texts(), QStringList{QStringLiteral("file is not a database.")});
            QCOMPARE(grid->model()->columnCount(), 1);
            QCOMPARE(fixture->rows(), 1);
            // Column 0 was hidden by the layout before. If that were kept, the only column left
            // would be invisible.
            QVERIFY2(!grid->isColumnHidden(0), action);
            QVERIFY(grid->horizontalHeader()->isVisible());
            QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QString());
            const QRect cell = grid->visualRect(grid->model()->index(0, 0));
            QVERIFY(cell.width() > 0 && cell.height() > 0);
            QVERIFY(grid->viewport()->rect().contains(cell.center()));
            QCOMPARE(grid->model()->index(0, 0).data().toString(), QString());
            // The status stays with the last search that succeeded.
            QCOMPARE(fixture->status(), QStringLiteral("关于示例丸的信息,共搜索到2条"));
            // A click on the empty row has no record behind it and must leave the memo as it is.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            QCOMPARE(fixture->memo(), shown);
        }
    }

    void eachLinkOpensItsSite() {
        // The handler holds for the whole process and for http only, so it is taken away again at
        // the end.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "capture");
        const QString official =
            QStringLiteral("http://www.ombrelin.example/?qq=Tosvarin1.0.20100330");
        const QString support =
            QStringLiteral("http://www.dorvessa.example/?qq=Tosvarin1.0.20100330");
        const QString partner =
            QStringLiteral("http://www.pellowin.example/?qq=Tosvarin1.0.20100330");
        const QList<QPair<const char*, QString>> links = {
            {"Image1", official},     {"Label8", support},        {"Label6", partner},
            {"Button_Web", official}, {"Button_Updata", support}, {"Label3", official},
            {"Label5", support}};
        for (const auto& [name, address] : links) {
            opened.clear();
            QWidget* control = fixture->control<QWidget>(name);
            // A control on a page that is not in front cannot be clicked, so its page is chosen
            // first: 1 if TabSheet2 holds the control, otherwise 0.
            fixture->control<QTabWidget>("PageControl1")
                ->setCurrentIndex(
                    fixture->control<QWidget>("TabSheet2")->isAncestorOf(control) ? 1 : 0);
            QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            QCOMPARE(opened.size(), 1);
            QCOMPARE(opened.front().toString(QUrl::FullyEncoded), address);
        }
        auto* version = fixture->control<QLineEdit>("Edit_SoftVer");
        version->clear();
        opened.clear();
        press("Button_Web");
        // The version is read from the box at the time of the click, so an emptied box leaves only
        // the name in front of it.
        QCOMPARE(opened.front().toString(QUrl::FullyEncoded),
                 QStringLiteral("http://www.ombrelin.example/?qq=Tosvarin"));
        // Each of these characters has a meaning in an address. Left unencoded, the # would begin
        // a fragment and cut the query off; decoded again, the query has to read as typed.
        version->setText(QStringLiteral("2 #x/y&z"));
        opened.clear();
        press("Button_Updata");
        QCOMPARE(opened.front().host(), QStringLiteral("www.dorvessa.example"));
        QCOMPARE(opened.front().query(QUrl::FullyDecoded), QStringLiteral("qq=Tosvarin2 #x/y&z"));
        QVERIFY(!opened.front().hasFragment());
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
};

OMBRELIN_TEST_MAIN(BrowsingTest)
#include "browsing_test.moc"
