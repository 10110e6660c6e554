/*
 * Sets the application font at construction; a style sheet resource that cannot be opened leaves
 * the current styling unchanged.
 */
#include "skin.h"

#include <QApplication>
#include <QFile>

#include "program_font.h"

Skin::Skin() { QApplication::setFont(programFont()); }

void Skin::applySheet() {
    QFile sheet(QStringLiteral(":/skin/skin.qss"));
    if (sheet.open(QIODevice::ReadOnly | QIODevice::Text))
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
}
