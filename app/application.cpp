/*
 * Names the application from build-time string macros and turns an exception that escapes an event
 * handler into a message box; notify then returns false, so Qt takes the event as not handled.
 */
#include "application.h"

#include <QIcon>
#include <exception>

#include "dialogs/message_box.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral(OMBRELIN_TITLE));
    setApplicationVersion(QStringLiteral(OMBRELIN_VERSION));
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
