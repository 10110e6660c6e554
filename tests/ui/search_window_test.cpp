/*
 * Drives the search window on a bundled database that carries a search index. A test first calls
 * start(), then enters a keyword through search() and reads the grid, the status text and the
 * offer of other names in the second panel; pressing that panel widens the search. A message box
 * watcher runs beside the window, and the last test takes a database whose index is refused.
 */
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QTextEdit>

#include "form_fixture.h"
#include "match_memo.h"

// The search on a database with its own index: the other names in the second panel, and the
// searched names marked in the text.
class SearchWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> fixture;
    std::unique_ptr<ModalWatcher> watcher;

    void search(const QString& keyword) {
        fixture->control<QLineEdit>("searchkeyword")->setText(keyword);
        QTest::mouseClick(fixture->control<QPushButton>("Button_Search"), Qt::LeftButton);
    }
    QPushButton* panel() const { return fixture->control<QPushButton>("StatusPanel1"); }
    void start(const char* bundle) {
        fixture =
            std::make_unique<FormFixture>(QStringLiteral(FIXTURE_DIR "/") + QLatin1String(bundle));
        // The watcher must run before the window is built: a modal box at startup waits for an
        // answer, and the watcher's timer is what gives it.
        watcher = std::make_unique<ModalWatcher>();
        QVERIFY(QTest::qWaitForWindowExposed(&fixture->start()));
    }

  private slots:
    void cleanup() {
        // QtTest calls this after each test function. The window goes first, while the watcher can
        // still answer a box.
        fixture.reset();
        watcher.reset();
    }

    void theOtherNamesAreOfferedAndSearchedTogether() {
        start("indexed.rcc");
        QVERIFY(fixture->form->ADOConnection1.hasSearchIndex());
        QVERIFY(!panel()->isEnabled());
        search(QStringLiteral("黄芪"));
        // One title is found for 黄芪 itself and two more entries carry 黄耆; the press below
        // therefore gives 1 + 2 = 3.
        QCOMPARE(fixture->titles(), QStringList{QStringLiteral("黄芪汤")});
        QCOMPARE(fixture->status(), QStringLiteral("关于黄芪的信息,共搜索到1条"));
        QCOMPARE(panel()->text(), QStringLiteral("另有2条作“黄耆”"));
        QVERIFY(panel()->isEnabled());
        QCOMPARE(panel()->accessibleName(), panel()->text());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(panel());
        QVERIFY(accessible && accessible->actionInterface());
        QVERIFY(accessible->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));

        QTest::mouseClick(panel(), Qt::LeftButton);
        QCOMPARE(fixture->titles(), (QStringList{QStringLiteral("黄芪汤"), QStringLiteral("黄耆散"),
                                                 QStringLiteral("当归饮")}));
        QCOMPARE(fixture->status(), QStringLiteral("关于黄芪（含黄耆）的信息,共搜索到3条"));
        QCOMPARE(panel()->text(), QString());
        QVERIFY(!panel()->isEnabled());

        // Searching again brings the offer back, so that Refresh has something to clear.
        search(QStringLiteral("黄芪"));
        QVERIFY(panel()->isEnabled());
        QTest::mouseClick(fixture->control<QPushButton>("Button_Refresh"), Qt::LeftButton);
        QCOMPARE(panel()->text(), QString());
        search(QStringLiteral("当归"));  // no other names: the panel stays empty
        QCOMPARE(panel()->text(), QString());
        QVERIFY(watcher->seen.isEmpty());
    }

    void enterPressesThePanelWhichFollowsCloseInTheTabOrder() {
        start("indexed.rcc");
        search(QStringLiteral("黄耆"));
        // The offer works in both directions: from 黄耆 it is the one 黄芪 entry, and the sum is again
        // three.
        QCOMPARE(panel()->text(), QStringLiteral("另有1条作“黄芪”"));
        QCOMPARE(fixture->control<QWidget>("Button_Close")->nextInFocusChain(), panel());
        panel()->setFocus();
        QTest::keyClick(panel(), Qt::Key_Return);
        QCOMPARE(fixture->status(), QStringLiteral("关于黄耆（含黄芪）的信息,共搜索到3条"));
        // With nothing left to offer the panel is disabled, and Qt takes the focus off a disabled
        // widget.
        QVERIFY(!panel()->hasFocus());
    }

    void aFormulaNameThatFindsNothingOffersItsOtherWriting() {
        start("indexed.rcc");
        search(QStringLiteral("苏合香丸"));
        QCOMPARE(watcher->texts(),
                 QStringList{QStringLiteral("对不起没有找到相关信息！请重新输入关键词")});
        // The failed search leaves seven rows in the grid instead of emptying it, and the offer
        // still appears.
        QCOMPARE(fixture->rows(), 7);
        QCOMPARE(panel()->text(), QStringLiteral("另有1条作“苏合香圆”"));
        QTest::mouseClick(panel(), Qt::LeftButton);
        QCOMPARE(fixture->titles(), QStringList{QStringLiteral("苏合香圆")});
        QCOMPARE(fixture->status(), QStringLiteral("关于苏合香丸（含苏合香圆）的信息,共搜索到1条"));
    }

    void traditionalKeywordsAndTermsAreFound() {
        start("indexed.rcc");
        search(QStringLiteral("黃芪"));
        QCOMPARE(fixture->titles(), QStringList{QStringLiteral("黄芪汤")});
        QCOMPARE(fixture->status(), QStringLiteral("关于黃芪的信息,共搜索到1条"));
        // Terms parted by a space must both match: 黄耆 alone has two entries, but just one of them
        // also has 当归. The status repeats the keyword as typed, in traditional characters.
        search(QStringLiteral("黄耆 當歸"));
        QCOMPARE(fixture->titles(), QStringList{QStringLiteral("当归饮")});
        QCOMPARE(fixture->status(), QStringLiteral("关于黄耆 當歸的信息,共搜索到1条"));
        search(QStringLiteral("枳实"));
        QCOMPARE(fixture->titles(), QStringList{QStringLiteral("枳实汤")});
        QCOMPARE(panel()->text(), QString());
    }

    void theSearchedNamesAreMarkedInTheSkinsColour() {
        start("indexed.rcc");
        search(QStringLiteral("黄芪"));
        QTest::mouseClick(panel(), Qt::LeftButton);
        clickRow(fixture->grid(), 2);  // 当归饮: 黄耆 in its composition
        auto* memo = fixture->control<MatchMemo>("Memo_Info");
        const QList<QTextEdit::ExtraSelection> marks = memo->extraSelections();
        // Both names are searched, but this text holds just one of them, so there is one mark.
        QCOMPARE(marks.size(), 1);
        QCOMPARE(marks[0].cursor.selectedText(), QStringLiteral("黄耆"));
        QCOMPARE(marks[0].format.background().color(), QColor(QStringLiteral("#f2cf6b")));
        QCOMPARE(memo->textCursor().position(), marks[0].cursor.selectionStart());
        QTest::mouseClick(fixture->control<QPushButton>("Button_Copy"), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), fixture->memo());
        // Extra selections are drawn over the text and are not part of the document, so the copy
        // carries no colour.
        QVERIFY(!QApplication::clipboard()->mimeData()->html().contains(QStringLiteral("f2cf6b")));

        search(QStringLiteral("aa"));  // ASCII letters as LIKE compares them, overlapping
        clickRow(fixture->grid(), 0);
        QStringList marked;
        for (const auto& mark : memo->extraSelections()) marked << mark.cursor.selectedText();
        // Matches may overlap: a run such as aaa gives two marks, from its first and its second
        // letter.
        QCOMPARE(marked,
                 (QStringList{QStringLiteral("Aa"), QStringLiteral("aA"), QStringLiteral("aA"),
                              QStringLiteral("aa"), QStringLiteral("aa")}));
        search(QStringLiteral("a_"));  // wildcards: nothing marked
        clickRow(fixture->grid(), 0);
        QVERIFY(memo->extraSelections().isEmpty());
        QTest::mouseClick(fixture->control<QPushButton>("Button_Refresh"), Qt::LeftButton);
        clickRow(fixture->grid(), 6);
        QVERIFY(memo->extraSelections().isEmpty());
    }

    void anIndexOfAnotherDatabaseIsNotUsed() {
        start("mismatched.rcc");
        // A refused index is no failure: the window opens and the search still finds titles by the
        // keyword.
        QVERIFY(!fixture->form->ADOConnection1.hasSearchIndex());
        search(QStringLiteral("示例丸"));
        QCOMPARE(fixture->titles(),
                 (QStringList{QStringLiteral("示例丸1"), QStringLiteral("示例丸2")}));
    }
};

OMBRELIN_TEST_MAIN(SearchWindowTest)
#include "search_window_test.moc"
