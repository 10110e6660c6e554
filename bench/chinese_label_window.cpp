// The fair yardstick for start-up: a bare window of the program's size showing one line of
// Chinese in the program's own font, so that it pays the same CJK font loading the program must.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "program_font.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setFont(programFont());
    QWidget window;
    window.setObjectName(QStringLiteral("Form1"));
    window.setFixedSize(543, 610);
    QLabel line(QStringLiteral("请输入搜索关键词"), &window);
    line.move(8, 8);
    window.show();
    return application.exec();
}
