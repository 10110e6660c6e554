// The mouse wheel anywhere over the grid moves the current record one row per wheel event.
#include <QWheelEvent>

#include "Unit1.h"
#include "dialogs/message_box.h"
#include "ui_Unit1.h"

// Every part of the grid sees the wheel before the grid's own handling does: the cells, the title
// row, the record indicator, both scroll bars and the corner between them.
void TForm1::installGridWindowProc() {
    QTableView* grid = ui->DBGrid1;
    grid->installEventFilter(this);
    for (QWidget* part : grid->findChildren<QWidget*>()) part->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    QTableView* grid = ui->DBGrid1;
    if (event->type() == QEvent::Wheel &&
        (watched == grid || grid->isAncestorOf(qobject_cast<QWidget*>(watched)))) {
        bool handled = true;
        dialogs::reportingFailures(
            [&] { handled = GridWindowProc(static_cast<QWheelEvent*>(event)); });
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
