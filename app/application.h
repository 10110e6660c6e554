#pragma once

#include <QApplication>

// The application object. Its name is the program's title, the caption of every box. A failure
// that a handler lets through is caught here, before it leaves the event loop, and reported;
// the program then goes on.
class Application : public QApplication {
  public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
