// The mouse wheel over the grid moves the current record one row per wheel event.
#include <QWheelEvent>

#include "Unit1.h"
#include "dialogs/message_box.h"
#include "ui_Unit1.h"

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->DBGrid1->viewport() && event->type() == QEvent::Wheel) {
        bool handled = true;
        dialogs::reportingFailures([&] { handled = GridWindowProc(static_cast<QWheelEvent*>(event)); });
        return handled;
    }
    return QWidget::eventFilter(watched, event);
}

bool TForm1::GridWindowProc(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // A purely sideways turn is not the vertical wheel: the grid scrolls sideways as usual.
    if (delta.y() == 0 && delta.x() != 0) return false;
    ADOQuery1.moveBy(delta.y() < 0 ? 1 : -1);
    return true;
}
