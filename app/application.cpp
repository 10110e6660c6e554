#include "application.h"

#include <QIcon>
#include <exception>

#include "dialogs/message_box.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Ombrelin查询 V1.0"));
    setApplicationVersion(QStringLiteral("1.0.0.0"));
    setWindowIcon(QIcon(QStringLiteral(":/images/app.ico")));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        dialogs::showFailure(QString::fromUtf8(failure.what()));
    } catch (...) {
        dialogs::showFailure(QStringLiteral("Unknown failure"));
    }
    return false;
}
