#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFontInfo>
#include <QProcess>
#include <QPushButton>
#include <QWheelEvent>
#include <QWindow>
#include <csignal>
#include <functional>

#include "dialogs/message_box.h"
#include "form_fixture.h"

namespace {

// The process `pid` holds the shared lock on the file, as a running copy does on its database.
// Read from /proc/locks, so that looking takes no lock that could get in the copy's way.
bool holdsSharedLock(qint64 pid, const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    // "1: FLOCK  ADVISORY  READ 4242 fe:00:1234 0 EOF"
    const QByteArray inode = ":" + QByteArray::number(static_cast<qulonglong>(info.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[3] == "READ" &&
            fields[4] == QByteArray::number(pid) && fields[5].endsWith(inode))
            return true;
    }
    return false;
}

void sendWheel(QWidget* target, QPoint angle) {
    QWheelEvent event(QPointF(20, 20), target->mapToGlobal(QPointF(20, 20)), QPoint(), angle,
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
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
        for (QPushButton* button : form.findChildren<QPushButton*>()) {
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        }
        QCOMPARE(fixture.control<QLineEdit>("Edit_SoftVer")->text(),
                 QStringLiteral("1.0.20100330"));
        QVERIFY(fixture.control<QLabel>("Label3")->text().endsWith(QStringLiteral(".example")));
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
        first.setProgram(QStringLiteral(OMBRELIN_EXECUTABLE));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        first.setProcessEnvironment(env);
        first.start();
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(holdsSharedLock(first.processId(), fixture.databasePath()) ||
                                     first.state() != QProcess::Running,
                                 60000);
        QVERIFY2(first.state() == QProcess::Running, first.readAllStandardError().constData());
        const QByteArray before = [&] {
            QFile f(fixture.databasePath());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();

        ModalWatcher watcher;
        TForm1& second = fixture.start();
        QCOMPARE(watcher.texts(), QStringList{FormFixture::kStartupFailure});
        QCOMPARE(fixture.rows(), 1);
        second.close();
        QVERIFY(QFile::exists(fixture.databasePath()));
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(holdsSharedLock(first.processId(), fixture.databasePath()));
        QFile after(fixture.databasePath());
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
        first.kill();
        first.waitForFinished();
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
