#include "search_window_timing.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QResource>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "Unit1.h"
#include "book_search.h"
#include "other_name_counts.h"
#include "search_bench_data.h"

namespace search_bench {
namespace {

void fail(const QString& cause) {
    std::fprintf(stderr, "%s\n", qPrintable(cause));
    std::exit(1);
}

// The database as the resource "_" of type "MDB" and the index as "ngram" of type "index", both
// stored as they are, so that the index is read in place as the program reads its own.
QString writeBundle(const QString& folder, const std::string& database, const std::string& index) {
    const QString indexPath = folder + QStringLiteral("/ngram.bin");
    QFile indexFile(indexPath);
    if (!indexFile.open(QIODevice::WriteOnly) ||
        indexFile.write(index.data(), static_cast<qint64>(index.size())) !=
            static_cast<qint64>(index.size()))
        fail(indexPath + QStringLiteral(": ") + indexFile.errorString());
    indexFile.close();
    const QString qrcPath = folder + QStringLiteral("/window.qrc");
    QFile qrc(qrcPath);
    if (!qrc.open(QIODevice::WriteOnly)) fail(qrcPath + QStringLiteral(": ") + qrc.errorString());
    qrc.write(QStringLiteral("<RCC><qresource prefix=\"/MDB\"><file alias=\"_\">%1</file>"
                             "</qresource><qresource prefix=\"/index\"><file alias=\"ngram\">%2"
                             "</file></qresource></RCC>\n")
                  .arg(QString::fromStdString(database), indexPath)
                  .toUtf8());
    qrc.close();
    const QString bundle = folder + QStringLiteral("/window.rcc");
    QProcess rcc;
    rcc.start(QStringLiteral(RCC_EXECUTABLE),
              {QStringLiteral("--binary"), QStringLiteral("--no-compress"), QStringLiteral("-o"),
               bundle, qrcPath});
    if (!rcc.waitForFinished(-1) || rcc.exitCode() != 0)
        fail(QStringLiteral("rcc: ") + QString::fromLocal8Bit(rcc.readAllStandardError()));
    QFile::remove(indexPath);
    return bundle;
}

std::chrono::steady_clock::time_point messageShownAt;

// Notes when a message box is about to show: the search before it has put its count in panel 0.
class MessageWatch : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) &&
            messageShownAt == std::chrono::steady_clock::time_point{})
            messageShownAt = std::chrono::steady_clock::now();
        return false;
    }
};

// Answers each message box as soon as it is shown: the handler goes on as after a press of OK.
void answerMessageBoxes() {
    qApp->installEventFilter(new MessageWatch);
    auto* answering = new QTimer(qApp);
    QObject::connect(answering, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->accept();
    });
    answering->start(0);
}

}  // namespace

SearchWindow::SearchWindow(const QString& folder, const std::string& database,
                           const std::string& index)
    : bundle_(writeBundle(folder, database, index)) {
    if (!QResource::registerResource(bundle_)) fail(bundle_ + QStringLiteral(": not registered"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    static const bool answering = (answerMessageBoxes(), true);
    (void)answering;
    form_ = std::make_unique<TForm1>();
    form_->show();
    QApplication::processEvents();
    if (!form_->ADOConnection1.hasSearchIndex()) fail(QStringLiteral("the window has no index"));
}

SearchWindow::~SearchWindow() {
    form_->close();
    form_.reset();
    QResource::unregisterResource(bundle_);
    QFile::remove(bundle_);
}

SearchWindow::Times SearchWindow::search(const std::string& keyword) {
    auto* edit = form_->findChild<QLineEdit*>(QStringLiteral("searchkeyword"));
    auto* button = form_->findChild<QPushButton*>(QStringLiteral("Button_Search"));
    auto* panel = form_->findChild<QPushButton*>(QStringLiteral("StatusPanel1"));
    edit->setText(QString::fromStdString(keyword));
    Times times;
    messageShownAt = {};
    const auto clicked = std::chrono::steady_clock::now();
    times.click = timed([&] { button->click(); });
    times.toCount =
        messageShownAt == std::chrono::steady_clock::time_point{}
            ? times.click
            : std::chrono::duration<double, std::milli>(messageShownAt - clicked).count();
    const QString hint = panel->text();
    // As the handler's own step: its planner, its engine, its connection, the rows it shows.
    const search::SearchPlanner& planner = search::bookSearchPlanner();
    db::Connection& connection = form_->ADOConnection1;
    const search::Engine engine{connection.hasSearchIndex(), connection.likePatternLimit()};
    const search::SearchPlan plan = planner.plan(keyword, engine);
    times.count = timed([&] {
        times.extraRows =
            planner
                .otherNames(plan, engine,
                            search::countOtherNames(connection, planner, plan, engine))
                .extraRows;
    });
    times.hintShown =
        times.extraRows == 0 ? hint.isEmpty() : hint.contains(QString::number(times.extraRows));
    // What the user then sees is painted outside the times.
    QApplication::processEvents();
    return times;
}

}  // namespace search_bench
