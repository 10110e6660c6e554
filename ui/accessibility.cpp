/*
 * Teaches Qt's accessibility layer about the window, the clickable labels and the grid.
 * installAccessibleInterfaces registers ownKinds as a factory, and Qt then calls it with an
 * object's class name whenever it needs an interface for that object.
 */
#include "accessibility.h"

#include <QAccessibleWidget>

#include "Unit1.h"
#include "clickable_label.h"
#include "grid_accessible.h"
#include "remedy_grid.h"

namespace {

// A label that opens a page: a link named by its text, pressed like a button.
class LinkLabelAccessible : public QAccessibleWidget {
  public:
    explicit LinkLabelAccessible(ClickableLabel* label)
        : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) text = label()->text();
        return text;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        // Emitting the label's own signal runs the same handlers as a mouse click.
        if (action == pressAction())
            emit label()->clicked();
        else
            QAccessibleWidget::doAction(action);
    }

  private:
    ClickableLabel* label() const { return static_cast<ClickableLabel*>(widget()); }
};

QAccessibleInterface* ownKinds(const QString& kind, QObject* object) {
    if (kind == QLatin1String(TForm1::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (kind == QLatin1String(ClickableLabel::staticMetaObject.className()))
        return new LinkLabelAccessible(static_cast<ClickableLabel*>(object));
    if (kind == QLatin1String(RemedyGrid::staticMetaObject.className()))
        return new GridAccessible(static_cast<RemedyGrid*>(object));
    // Qt asks again with each base class name in turn, so null here leaves other widgets to its
    // own interfaces.
    return nullptr;
}

}  // namespace

void installAccessibleInterfaces() {
    // A static local is initialised once, so building a second window does not register the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(ownKinds);
        return true;
    }();
    (void)installed;
}
