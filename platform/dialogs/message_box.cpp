#include "message_box.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace dialogs {
namespace {

void showBox(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, applicationTitle(), text, QMessageBox::NoButton);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    // Sized after the skin has set its font and padding, or the text would be cut.
    box.ensurePolished();
    box.adjustSize();
    // Centred on the screen, not on whichever window happens to be active.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    box.exec();
}

}  // namespace

QString applicationTitle() { return QApplication::applicationName(); }

void showMessage(const QString& text) { showBox(QMessageBox::NoIcon, text); }

void showFailure(const QString& text) { showBox(QMessageBox::Critical, withFinalPeriod(text)); }

QString withFinalPeriod(const QString& text) {
    if (text.isEmpty() || text.back() <= QLatin1Char('.')) return text;
    return text + QLatin1Char('.');
}

}  // namespace dialogs
