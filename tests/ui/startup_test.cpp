#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAccessible>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontInfo>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

#include "clickable_label.h"
#include "db/file_lock.h"
#include "dialogs/message_box.h"
#include "form_fixture.h"

namespace {

// The process `pid` holds the lock on the file that the path names, as a running copy does on its
// database. Read from /proc/locks, so that looking takes no lock that could get in the copy's way.
bool holdsLock(qint64 pid, const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    // "1: FLOCK  ADVISORY  WRITE 4242 fe:00:1234 0 EOF"
    const QByteArray inode = ":" + QByteArray::number(static_cast<qulonglong>(info.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[4] == QByteArray::number(pid) &&
            fields[5].endsWith(inode))
            return true;
    }
    return false;
}

// Starts the program itself on the fixture's runtime folder, as another running copy, and waits
// until it holds its database file; false when it stops, or hangs, before getting there.
bool startFirstCopy(QProcess& copy, const QString& databasePath) {
    copy.setProgram(QStringLiteral(OMBRELIN_EXECUTABLE));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    copy.setProcessEnvironment(env);
    copy.start();
    if (!copy.waitForStarted()) return false;
    // The copy locks its file before the first byte and writes it while the window is built:
    // started is locked and written whole.
    const qint64 whole = QFileInfo(QStringLiteral(EMBEDDED_DATABASE)).size();
    const bool stoppedOrWritten = QTest::qWaitFor(
        [&] {
            return (holdsLock(copy.processId(), databasePath) &&
                    QFileInfo(databasePath).size() == whole) ||
                   copy.state() != QProcess::Running;
        },
        60000);
    return stoppedOrWritten && copy.state() == QProcess::Running;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a folder holds, as far as writing into it or removing from it would change.
QStringList snapshot(const QString& folder) {
    QStringList entries;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        struct stat info {};
        ::lstat(QFile::encodeName(dir.filePath(name)).constData(), &info);
        entries << QStringLiteral("%1 mode %2 size %3 ino %4 changed %5.%6")
                       .arg(name)
                       .arg(info.st_mode, 0, 8)
                       .arg(info.st_size)
                       .arg(info.st_ino)
                       .arg(info.st_mtim.tv_sec)
                       .arg(info.st_mtim.tv_nsec);
    }
    return entries;
}

// What may be found at the database's path when the program starts.
enum Hostile { Fifo, DanglingLink, LinkToFile, LinkToFifo, Socket, Folder };

void putHostile(Hostile kind, const QString& path, const QString& elsewhere) {
    const QByteArray at = QFile::encodeName(path);
    const QByteArray target = QFile::encodeName(elsewhere + QStringLiteral("/target"));
    switch (kind) {
        case Fifo:
            QVERIFY(::mkfifo(at.constData(), 0600) == 0);
            break;
        case DanglingLink:
            QVERIFY(::symlink(target.constData(), at.constData()) == 0);
            break;
        case LinkToFile: {
            // A file of the user's that may be written but not read.
            QFile file(QString::fromUtf8(target));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the user's own file");
            file.close();
            QVERIFY(::chmod(target.constData(), 0200) == 0);
            QVERIFY(::symlink(target.constData(), at.constData()) == 0);
            break;
        }
        case LinkToFifo:
            QVERIFY(::mkfifo(target.constData(), 0600) == 0);
            QVERIFY(::symlink(target.constData(), at.constData()) == 0);
            break;
        case Socket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            QVERIFY(static_cast<std::size_t>(at.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, at.constData(), static_cast<std::size_t>(at.size()));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
            ::close(fd);
            break;
        }
        case Folder:
            QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
            break;
    }
}

void sendWheel(QWidget* target, QPoint angle) {
    QWheelEvent event(QPointF(20, 20), target->mapToGlobal(QPointF(20, 20)), QPoint(), angle,
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// The tab order, first stop first. A control that stands on one page only is reached while its page
// shows; adding a control to the order is one more line here.
constexpr int kEveryPage = -1;
struct TabStop {
    const char* control;
    int page;
};
const QList<TabStop> kTabOrder = {
    {"PageControl1", kEveryPage},
    {"DBGrid1", 0},
    {"Button_Copy", 0},
    {"Button_Refresh", 0},
    {"Button_Search", 0},
    {"searchkeyword", 0},
    {"Memo_Info", 0},
    {"Edit_SoftVer", 1},
    {"Button_Close", kEveryPage},
    {"Button_Updata", kEveryPage},
    {"Button_Web", kEveryPage},
};

QStringList tabOrderOfPage(int page) {
    QStringList stops;
    for (const TabStop& stop : kTabOrder)
        if (stop.page == kEveryPage || stop.page == page) stops << QLatin1String(stop.control);
    return stops;
}

// What a screen reader is told, with accessibility switched on as a reader's arrival does it.
class ScreenReader {
  public:
    ScreenReader() {
        heard().clear();
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        QAccessible::installUpdateHandler(&ScreenReader::hear);
    }
    ~ScreenReader() {
        QAccessible::installUpdateHandler(nullptr);
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    }
    struct Event {
        QObject* object;
        QAccessible::Event type;
        int child;
    };
    static QList<Event>& heard() {
        static QList<Event> events;
        return events;
    }
    static bool heardFrom(QObject* object, QAccessible::Event type) {
        for (const Event& event : heard())
            if (event.object == object && event.type == type) return true;
        return false;
    }

  private:
    static void hear(QAccessibleEvent* event) {
        heard().append({event->object(), event->type(), event->child()});
    }
};

// Every interface under `root`, depth first.
void collectInterfaces(QAccessibleInterface* root, QList<QAccessibleInterface*>& found) {
    found << root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* child = root->child(i)) collectInterfaces(child, found);
}

class Thrower : public QObject {
  public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) throw std::runtime_error("the handler broke");
        return QObject::event(event);
    }
};

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void capture(const QUrl& url) { opened << url; }

  private slots:
    void startupListsEveryRemedyAndCloseRemovesTheFile() {
        FormFixture fixture;
        ModalWatcher watcher;
        TForm1& form = fixture.start();
        QVERIFY(watcher.seen.isEmpty());
        QCOMPARE(form.windowTitle(), QStringLiteral("Ombrelin大全"));
        QCOMPARE(fixture.status(), QStringLiteral("共10条信息"));
        QVERIFY(QFile::exists(fixture.databasePath()));
        QCOMPARE(fixture.rows(), 10);
        QCOMPARE(fixture.title(0), QStringLiteral("示例汤"));
        QVERIFY(fixture.grid()->isColumnHidden(0));
        QVERIFY(!fixture.grid()->isColumnHidden(1));
        QVERIFY(fixture.grid()->isColumnHidden(2));
        QCOMPARE(fixture.grid()->columnWidth(1), 300);
        QCOMPARE(fixture.grid()->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("标题"));
        QCOMPARE(fixture.currentRow(), 0);
        form.close();
        QVERIFY(!QFile::exists(fixture.databasePath()));
    }

    // One face draws every control: no control falls back to another face or a bold one.
    void everyControlIsInTheOneFont() {
        FormFixture fixture;
        TForm1& form = fixture.start();
        const QString face = QFontInfo(QApplication::font()).family();
        QVERIFY(QStringList({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                             QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN")})
                    .contains(face));
        for (QWidget* widget : form.findChildren<QWidget*>()) {
            const QFontInfo used(widget->font());
            QVERIFY2(used.family() == face && used.pixelSize() == 13 && !used.bold(),
                     qPrintable(widget->objectName() + QLatin1Char(' ') +
                                QLatin1String(widget->metaObject()->className()) +
                                QLatin1Char(' ') + used.family()));
        }
    }

    // The hidden page's labels are measured when it is first shown, and then show their whole
    // text.
    void theAboutPageShowsEveryLabelWhole() {
        FormFixture fixture;
        fixture.start();
        fixture.control<QTabWidget>("PageControl1")->setCurrentIndex(1);
        for (QLabel* label : fixture.control<QWidget>("TabSheet2")->findChildren<QLabel*>()) {
            QVERIFY2(label->width() >= label->sizeHint().width() &&
                         label->height() >= label->sizeHint().height(),
                     qPrintable(label->objectName()));
        }
    }

    void aFileLeftOverFromAnEarlierRunIsReplaced() {
        FormFixture fixture;
        QFile old(fixture.databasePath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("left over by a run that was killed");
        old.close();
        ModalWatcher watcher;
        fixture.start();
        QVERIFY(watcher.seen.isEmpty());
        QCOMPARE(fixture.status(), QStringLiteral("共10条信息"));
    }

    void windowHasItsFixedLayout() {
        FormFixture fixture;
        TForm1& form = fixture.start();
        QCOMPARE(form.size(), QSize(543, 610));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(fixture.control<QWidget>("StatusPanel0")->width(), 300);
        QCOMPARE(fixture.control<QWidget>("Button_Close")->geometry(), QRect(464, 558, 75, 25));
        // The rows' header stays a strip 16 wide, whatever it marks.
        QCOMPARE(fixture.grid()->verticalHeader()->width(), 16);
        for (QPushButton* button : form.findChildren<QPushButton*>()) {
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        }
        QCOMPARE(fixture.control<QLineEdit>("Edit_SoftVer")->text(),
                 QStringLiteral("1.0.20100330"));
        QVERIFY(fixture.control<QLabel>("Label3")->text().endsWith(QStringLiteral(".example")));
    }

    // The banner is the stored picture, pixel for pixel, as the toolkit's own reader gives it.
    void theBannerIsTheStoredPicture() {
        FormFixture fixture;
        fixture.start();
        const QImage stored(QStringLiteral(":/images/banner.ppm"));
        QCOMPARE(stored.size(), QSize(543, 130));
        const QImage shown = fixture.control<QLabel>("Image1")->pixmap().toImage();
        QCOMPARE(shown.convertToFormat(QImage::Format_RGB32),
                 stored.convertToFormat(QImage::Format_RGB32));
    }

    void theFirstFocusIsOnThePagesTabs() {
        FormFixture fixture;
        TForm1& form = fixture.start();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(qobject_cast<QTabBar*>(QApplication::focusWidget()) != nullptr);
        QVERIFY(fixture.control<QWidget>("PageControl1")->hasFocus());
    }

    void tabAndShiftTabWalkTheTabOrder_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("previous");
        for (int page : {0, 1}) {
            const QStringList stops = tabOrderOfPage(page);
            for (qsizetype i = 0; i < stops.size(); ++i) {
                const QString name = QStringLiteral("page %1, %2").arg(page).arg(stops[i]);
                QTest::newRow(name.toUtf8().constData())
                    << page << stops[i] << stops[(i + 1) % stops.size()]
                    << stops[(i + stops.size() - 1) % stops.size()];
            }
        }
    }
    void tabAndShiftTabWalkTheTabOrder() {
        QFETCH(int, page);
        QFETCH(QString, from);
        QFETCH(QString, next);
        QFETCH(QString, previous);
        FormFixture fixture;
        TForm1& form = fixture.start();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        fixture.control<QTabWidget>("PageControl1")->setCurrentIndex(page);
        auto* memo = fixture.control<QPlainTextEdit>("Memo_Info");
        memo->setPlainText(QStringLiteral("方文"));
        QWidget* start = form.findChild<QWidget*>(from);

        start->setFocus(Qt::TabFocusReason);
        QVERIFY(start->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(form.findChild<QWidget*>(next)->hasFocus(),
                 qPrintable(QApplication::focusWidget()->objectName()));

        start->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(form.findChild<QWidget*>(previous)->hasFocus(),
                 qPrintable(QApplication::focusWidget()->objectName()));
        QCOMPARE(memo->toPlainText(), QStringLiteral("方文"));
    }

    void enterSearchesFromTheKeywordBoxAndPressesNothingElsewhere_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        for (const TabStop& stop : kTabOrder) {
            for (const auto& [keyName, key, modifiers] :
                 {std::tuple{"Enter", Qt::Key_Return, Qt::NoModifier},
                  std::tuple{"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
                  std::tuple{"Esc", Qt::Key_Escape, Qt::NoModifier}}) {
                QTest::newRow(QStringLiteral("%1 in %2")
                                  .arg(QLatin1String(keyName), QLatin1String(stop.control))
                                  .toUtf8()
                                  .constData())
                    << QString::fromLatin1(stop.control) << int(key) << int(modifiers);
            }
        }
    }
    void enterSearchesFromTheKeywordBoxAndPressesNothingElsewhere() {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        FormFixture fixture;
        ModalWatcher watcher;
        TForm1& form = fixture.start();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        int pressed = 0;
        for (QAbstractButton* button : form.findChildren<QAbstractButton*>())
            QObject::connect(button, &QAbstractButton::clicked, &form, [&] { ++pressed; });
        for (ClickableLabel* label : form.findChildren<ClickableLabel*>())
            QObject::connect(label, &ClickableLabel::clicked, &form, [&] { ++pressed; });
        fixture.control<QLineEdit>("searchkeyword")->setText(QStringLiteral("示例丸"));
        QWidget* target = form.findChild<QWidget*>(control);
        fixture.control<QTabWidget>("PageControl1")
            ->setCurrentIndex(fixture.control<QWidget>("TabSheet2")->isAncestorOf(target) ? 1 : 0);
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                        Qt::KeyboardModifiers(modifiers));

        QCOMPARE(pressed, 0);
        QVERIFY(form.isVisible());
        QVERIFY(watcher.seen.isEmpty());
        const bool searches = control == QLatin1String("searchkeyword") && key != Qt::Key_Escape;
        QCOMPARE(fixture.rows(), searches ? 2 : 10);
        QCOMPARE(fixture.status(), searches ? QStringLiteral("关于示例丸的信息,共搜索到2条")
                                            : QStringLiteral("共10条信息"));
    }

    void screenReadersFindEveryControlByNameAndOnlyTheTitles() {
        ScreenReader reader;
        FormFixture fixture;
        TForm1& form = fixture.start();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Ombrelin大全"));

        struct Expected {
            const char* control;
            QAccessible::Role role;
            QString name;
        };
        const QList<Expected> expected = {
            {"Image1", QAccessible::Link, QStringLiteral("Ombrelin查询横幅")},
            {"searchkeyword", QAccessible::EditableText, QStringLiteral("搜索关键词")},
            {"Button_Search", QAccessible::Button, QStringLiteral("搜索")},
            {"Button_Refresh", QAccessible::Button, QStringLiteral("刷新")},
            {"Button_Copy", QAccessible::Button, QStringLiteral("复制")},
            {"DBGrid1", QAccessible::Table, QStringLiteral("方剂列表")},
            {"Memo_Info", QAccessible::EditableText, QStringLiteral("方文")},
            {"Label8", QAccessible::Link, QStringLiteral("Dorvessa网")},
            {"Label6", QAccessible::Link, QStringLiteral("Pellowin网")},
            {"Button_Web", QAccessible::Button, QStringLiteral("在线版本")},
            {"Button_Updata", QAccessible::Button, QStringLiteral("软件升级")},
            {"Button_Close", QAccessible::Button, QStringLiteral("退出")},
            {"StatusPanel0", QAccessible::StaticText, QStringLiteral("共10条信息")},
            {"StatusPanel1", QAccessible::Button, QStringLiteral("其他名称")},
            {"Edit_SoftVer", QAccessible::EditableText, QStringLiteral("软件版本")},
            {"Label3", QAccessible::Link,
             QStringLiteral("官方网站：Kavelind www.ombrelin.example")},
            {"Label5", QAccessible::Link,
             QStringLiteral("技术支持：Dorvessa网 www.dorvessa.example")},
        };
        QList<QAccessibleInterface*> tree;
        collectInterfaces(window, tree);
        for (const Expected& control : expected) {
            QObject* object = form.findChild<QObject*>(QLatin1String(control.control));
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
            QVERIFY2(tree.contains(iface), control.control);
            QCOMPARE(iface->role(), control.role);
            QCOMPARE(iface->text(QAccessible::Name), control.name);
            const bool plain = control.role == QAccessible::StaticText;
            QVERIFY2(plain || !iface->text(QAccessible::Description).isEmpty(), control.control);
        }
        // Nothing the keyboard reaches is nameless.
        for (QWidget* widget : form.findChildren<QWidget*>())
            if (widget->focusPolicy() & Qt::TabFocus && widget->isVisibleTo(&form))
                QVERIFY2(!QAccessible::queryAccessibleInterface(widget)
                              ->text(QAccessible::Name)
                              .isEmpty(),
                         qPrintable(widget->objectName()));

        // A link is pressed like a button.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "capture");
        QAccessibleInterface* link =
            QAccessible::queryAccessibleInterface(fixture.control<QObject>("Label8"));
        link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.front().host(), QStringLiteral("www.dorvessa.example"));

        // The grid: only the title column, under its title, one cell per remedy.
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(fixture.grid());
        QAccessibleTableInterface* table = grid->tableInterface();
        QVERIFY(table != nullptr);
        QCOMPARE(table->columnCount(), 1);
        QCOMPARE(table->rowCount(), 10);
        QCOMPARE(grid->childCount(), 11);
        QCOMPARE(grid->child(0)->role(), QAccessible::ColumnHeader);
        QCOMPARE(grid->child(0)->text(QAccessible::Name), QStringLiteral("标题"));
        QStringList heard;
        for (int i = 1; i < grid->childCount(); ++i) {
            QCOMPARE(grid->child(i)->role(), QAccessible::Cell);
            QCOMPARE(grid->indexOfChild(grid->child(i)), i);
            heard << grid->child(i)->text(QAccessible::Name);
        }
        QCOMPARE(heard, fixture.titles());
        QAccessibleTableCellInterface* cell = table->cellAt(1, 0)->tableCellInterface();
        QCOMPARE(cell->rowIndex(), 1);
        QCOMPARE(cell->columnHeaderCells().value(0)->text(QAccessible::Name),
                 QStringLiteral("标题"));
        for (QAccessibleInterface* iface : std::as_const(tree)) {
            const QString name = iface->text(QAccessible::Name);
            QVERIFY2(!name.contains(QStringLiteral("【")), qPrintable(name));  // no remedy text
            QVERIFY2(name != QStringLiteral("编号") && name != QStringLiteral("内容"),
                     qPrintable(name));
        }

        // Moving through the grid tells the reader which title is now current.
        fixture.grid()->setFocus();
        ScreenReader::heard().clear();
        QTest::keyClick(fixture.grid(), Qt::Key_Down);
        QCOMPARE(grid->focusChild()->text(QAccessible::Name), fixture.title(1));
        bool toldFocus = false;
        for (const ScreenReader::Event& event : ScreenReader::heard()) {
            if (event.object != fixture.grid() || event.type != QAccessible::Focus) continue;
            QCOMPARE(grid->child(event.child)->text(QAccessible::Name), fixture.title(1));
            toldFocus = true;
        }
        QVERIFY(toldFocus);

        // A new count is announced through the status panel's name.
        QObject* status = fixture.control<QObject>("StatusPanel0");
        ScreenReader::heard().clear();
        fixture.control<QLineEdit>("searchkeyword")->setText(QStringLiteral("示例丸"));
        QTest::mouseClick(fixture.control<QPushButton>("Button_Search"), Qt::LeftButton);
        QVERIFY(ScreenReader::heardFrom(status, QAccessible::NameChanged));
        QCOMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name),
                 QStringLiteral("关于示例丸的信息,共搜索到2条"));
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->cellAt(1, 0)->text(QAccessible::Name), QStringLiteral("示例丸2"));
    }

    void startupFailureShowsOneMessageAndAnEmptyGrid_data() {
        QTest::addColumn<QString>("rcc");
        QTest::addColumn<int>("fault");
        QTest::newRow("resource missing") << QString() << 0;
        QTest::newRow("corrupt database") << FormFixture::kCorruptRcc << 0;
        QTest::newRow("folder not writable") << FormFixture::kFixtureRcc << 1;
        QTest::newRow("disk full while writing") << FormFixture::kFixtureRcc << 2;
        QTest::newRow("database path is a folder") << FormFixture::kFixtureRcc << 3;
    }
    void startupFailureShowsOneMessageAndAnEmptyGrid() {
        QFETCH(QString, rcc);
        QFETCH(int, fault);
        FormFixture fixture(rcc);
        std::function<void()> undo = [] {};
        if (fault == 1) {
            if (geteuid() == 0) {
                // Permissions do not stop root: a read-only file system does.
                const QByteArray dir = QFile::encodeName(fixture.folder());
                if (mount("tmpfs", dir.constData(), "tmpfs", MS_RDONLY, "mode=0700") != 0)
                    QSKIP("cannot mount a read-only folder here");
                undo = [dir] { umount(dir.constData()); };
            } else {
                QFile::setPermissions(fixture.folder(), QFile::ReadOwner | QFile::ExeOwner);
            }
        } else if (fault == 2) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit saved{};
            getrlimit(RLIMIT_FSIZE, &saved);
            rlimit small = saved;
            small.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &small);
            undo = [saved] { setrlimit(RLIMIT_FSIZE, &saved); };
        } else if (fault == 3) {
            QDir(fixture.folder()).mkpath(QStringLiteral("_.dll/inside"));
        }
        ModalWatcher watcher;
        TForm1& form = fixture.start();
        undo();
        QCOMPARE(watcher.texts(), QStringList{FormFixture::kStartupFailure});
        QCOMPARE(watcher.seen.front().title, QStringLiteral("Ombrelin查询 V1.0"));
        QCOMPARE(watcher.seen.front().icon, QMessageBox::NoIcon);
        QVERIFY(form.isVisible());
        QCOMPARE(fixture.rows(), 1);
        QCOMPARE(fixture.title(0), QString());
        QCOMPARE(fixture.status(), QString());
        if (fault == 2) QVERIFY(!QFile::exists(fixture.databasePath()));
    }

    void aSecondCopyGetsTheMessageAndTheFirstKeepsWorking() {
        FormFixture fixture;
        QProcess first;
        QVERIFY2(startFirstCopy(first, fixture.databasePath()),
                 first.readAllStandardError().constData());
        const QByteArray before = contents(fixture.databasePath());

        ModalWatcher watcher;
        TForm1& second = fixture.start();
        QCOMPARE(watcher.texts(), QStringList{FormFixture::kStartupFailure});
        QCOMPARE(fixture.rows(), 1);
        second.close();
        QVERIFY(QFile::exists(fixture.databasePath()));
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(holdsLock(first.processId(), fixture.databasePath()));
        QCOMPARE(contents(fixture.databasePath()), before);
        first.kill();
        first.waitForFinished();
    }

    // Whatever is at the database's path is never followed, opened or written through: a link
    // or a special file gives way to a new file of the program's own, a folder ends in the one
    // message, and nothing outside the runtime folder changes.
    void aHostileFileAtTheDatabasePathIsNeitherFollowedNorOpened_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("startsNormally");
        QTest::newRow("FIFO") << int(Fifo) << true;
        QTest::newRow("dangling link") << int(DanglingLink) << true;
        QTest::newRow("link to a file") << int(LinkToFile) << true;
        QTest::newRow("link to a FIFO") << int(LinkToFifo) << true;
        QTest::newRow("socket") << int(Socket) << true;
        QTest::newRow("folder") << int(Folder) << false;
    }
    void aHostileFileAtTheDatabasePathIsNeitherFollowedNorOpened() {
        QFETCH(int, kind);
        QFETCH(bool, startsNormally);
        FormFixture fixture;
        QTemporaryDir elsewhere;
        putHostile(Hostile(kind), fixture.databasePath(), elsewhere.path());
        if (QTest::currentTestFailed()) return;
        const QStringList outside = snapshot(elsewhere.path());

        if (startsNormally) {
            // A first copy, started as its own process so that a hang shows as a failure.
            QProcess first;
            QVERIFY2(startFirstCopy(first, fixture.databasePath()),
                     first.readAllStandardError().constData());
            QCOMPARE(snapshot(elsewhere.path()), outside);
            // A second copy meanwhile finds the first one's own file and leaves it alone.
            ModalWatcher watcher;
            fixture.start().close();
            QCOMPARE(watcher.texts(), QStringList{FormFixture::kStartupFailure});
            QVERIFY(holdsLock(first.processId(), fixture.databasePath()));
            first.kill();
            first.waitForFinished();
        }

        // The next start in-process: the one message for a folder, a normal start otherwise.
        ModalWatcher watcher;
        TForm1& form = fixture.start();
        if (startsNormally) {
            QVERIFY(watcher.seen.isEmpty());
            QCOMPARE(fixture.status(), QStringLiteral("共10条信息"));
        } else {
            QCOMPARE(watcher.texts(), QStringList{FormFixture::kStartupFailure});
            QVERIFY(QFileInfo(fixture.databasePath()).isDir());
        }
        form.close();
        QCOMPARE(QFileInfo::exists(fixture.databasePath()), !startsNormally);
        QCOMPARE(snapshot(elsewhere.path()), outside);
    }

    // A second copy that closes again and again while the first one starts never removes the
    // first one's file: the lock on it is held from before the write without a gap.
    void aSecondCopyClosingWhileTheFirstStartsNeverRemovesItsFile() {
        for (int round = 0; round < 5; ++round) {
            FormFixture fixture;
            const std::string path = QFile::encodeName(fixture.databasePath()).toStdString();
            std::atomic<bool> closing = true;
            // What the second copy's FormClose does, as fast as it can be done.
            std::thread secondCopy([&] {
                while (closing) db::removeUnlessInUse(path);
            });
            QProcess first;
            const bool started = startFirstCopy(first, fixture.databasePath());
            QTest::qWait(50);
            closing = false;
            secondCopy.join();
            QVERIFY2(started, "the first copy lost its file while starting");
            QVERIFY(holdsLock(first.processId(), fixture.databasePath()));
            first.kill();
            first.waitForFinished();
        }
    }

    void everyWayOfClosingRunsTheSameShutDown_data() {
        QTest::addColumn<int>("way");
        QTest::newRow("退出") << 0;
        QTest::newRow("close box") << 1;
        QTest::newRow("window close request") << 2;
    }
    void everyWayOfClosingRunsTheSameShutDown() {
        QFETCH(int, way);
        FormFixture fixture;
        TForm1& form = fixture.start();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(QFile::exists(fixture.databasePath()));
        if (way == 0) {
            QTest::mouseClick(fixture.control<QPushButton>("Button_Close"), Qt::LeftButton);
        } else if (way == 1) {
            form.windowHandle()->close();
        } else {
            QCloseEvent event;
            QApplication::sendEvent(&form, &event);
        }
        QVERIFY(!QFile::exists(fixture.databasePath()));
        QVERIFY(!form.ADOConnection1.isOpen());
    }

    void aFailureThatAHandlerLetsThroughIsReportedAndTheProgramGoesOn() {
        Thrower thrower;
        ModalWatcher watcher;
        QEvent event(QEvent::User);
        QApplication::sendEvent(&thrower, &event);
        QCOMPARE(watcher.texts(), QStringList{QStringLiteral("the handler broke.")});
        QCOMPARE(watcher.seen.front().icon, QMessageBox::Critical);
        QCOMPARE(watcher.seen.front().title, QStringLiteral("Ombrelin查询 V1.0"));

        // A Refresh whose opening fails leaves the query closed; the wheel then reports that.
        FormFixture fixture;
        TForm1& form = fixture.start();
        form.ADOConnection1.close();
        QFile damaged(fixture.databasePath());
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(QByteArray(8192, 'Z'));
        damaged.close();
        QTest::mouseClick(fixture.control<QPushButton>("Button_Refresh"), Qt::LeftButton);
        QCOMPARE(watcher.texts().last(), QStringLiteral("file is not a database."));
        QCOMPARE(fixture.status(), QStringLiteral("共10条信息"));
        QCOMPARE(fixture.rows(), 1);
        sendWheel(fixture.grid()->viewport(), QPoint(0, -120));
        QCOMPARE(watcher.texts().last(),
                 QStringLiteral("Cannot perform this operation on a closed query."));
        QCOMPARE(watcher.seen.last().icon, QMessageBox::Critical);
        QVERIFY(form.isVisible());
    }

    void theReportAddsAPeriodOnlyWhereTheTextNeedsOne() {
        const QList<QPair<QString, QString>> cases = {
            {QStringLiteral("disk full"), QStringLiteral("disk full.")},
            {QStringLiteral("done."), QStringLiteral("done.")},
            {QStringLiteral("what?!"), QStringLiteral("what?!")},
            {QStringLiteral("末尾"), QStringLiteral("末尾.")},
            {QStringLiteral("ends in space "), QStringLiteral("ends in space ")},
            {QString(), QString()},
        };
        for (const auto& [text, reported] : cases)
            QCOMPARE(dialogs::withFinalPeriod(text), reported);
    }

    void messageBoxesAnswerEscapeLikeEnter() {
        ModalWatcher watcher(Qt::Key_Escape);
        dialogs::showMessage(QStringLiteral("请输入搜索关键词！"));
        QCOMPARE(watcher.texts(), QStringList{QStringLiteral("请输入搜索关键词！")});
    }
};

OMBRELIN_TEST_MAIN(StartupTest)
#include "startup_test.moc"
