#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QResource>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "Unit1.h"
#include "application.h"

// Answers every message box the moment it is shown, by pressing Enter (or Esc), and keeps
// what it saw.
class ModalWatcher : public QObject {
  public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };

    explicit ModalWatcher(Qt::Key answer = Qt::Key_Return) : answer_(answer) {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(2);
    }

    QList<Seen> seen;
    QStringList texts() const {
        QStringList list;
        for (const Seen& s : seen) list << s.text;
        return list;
    }

  private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Boxes live on the stack, so a new one may sit where the last one did: mark each.
        if (box == nullptr || !box->isVisible() || box->property("answered").toBool()) return;
        box->setProperty("answered", true);
        seen.append({box->windowTitle(), box->text(), box->icon()});
        QTest::keyClick(box, answer_);
    }

    Qt::Key answer_;
    QTimer timer_;
};

// A click on a row's title, as the user clicks it.
inline void clickRow(QTableView* grid, int row) {
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

// A private runtime folder per test, the fixture database as the executable's resource, and the
// window built on them.
class FormFixture {
  public:
    static inline const QString kFixtureRcc = QStringLiteral(FIXTURE_DIR "/remedies.rcc");
    static inline const QString kCorruptRcc = QStringLiteral(FIXTURE_DIR "/corrupt.rcc");
    static inline const QString kStartupFailure = QStringLiteral("程序发生未知错误,请联系客服！");

    explicit FormFixture(const QString& rcc = kFixtureRcc) : rcc_(rcc) {
        folder_ = base_.filePath(QStringLiteral("运行 目录"));
        QDir().mkpath(folder_);
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder_));
        if (!rcc_.isEmpty()) QResource::registerResource(rcc_);
    }
    ~FormFixture() {
        form.reset();
        if (!rcc_.isEmpty()) QResource::unregisterResource(rcc_);
    }

    QString folder() const { return folder_; }
    QString databasePath() const { return folder_ + QStringLiteral("/_.dll"); }

    TForm1& start() {
        form = std::make_unique<TForm1>();
        form->show();
        return *form;
    }

    template <typename T>
    T* control(const char* name) const {
        return form->findChild<T*>(QLatin1String(name));
    }
    QTableView* grid() const { return control<QTableView>("DBGrid1"); }
    QString status() const { return control<QLabel>("StatusPanel0")->text(); }
    QString memo() const { return control<QPlainTextEdit>("Memo_Info")->toPlainText(); }
    int rows() const { return grid()->model()->rowCount(); }
    QString title(int row) const { return grid()->model()->index(row, 1).data().toString(); }
    QStringList titles() const {
        QStringList list;
        for (int row = 0; row < rows(); ++row) list << title(row);
        return list;
    }
    int currentRow() const { return grid()->currentIndex().row(); }

    std::unique_ptr<TForm1> form;

  private:
    QTemporaryDir base_;
    QString folder_;
    QString rcc_;
};

// The tests run under the program's own application object, so that failures are reported as
// in the program.
#define OMBRELIN_TEST_MAIN(TestClass)            \
    int main(int argc, char** argv) {            \
        qputenv("QT_QPA_PLATFORM", "offscreen"); \
        Application application(argc, argv);     \
        TestClass test;                          \
        return QTest::qExec(&test, argc, argv);  \
    }
