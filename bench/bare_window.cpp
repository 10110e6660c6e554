// The yardstick for start-up: a bare Qt window of the program's size, nothing in it.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setObjectName(QStringLiteral("Form1"));
    window.setFixedSize(543, 610);
    window.show();
    return application.exec();
}
