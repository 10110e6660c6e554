#pragma once

#include <QPushButton>

// A status panel the user can press: a click, or Enter or Space while it has the focus. It is
// never a default button, so Enter anywhere else in the window still presses nothing.
class PanelButton : public QPushButton {
    Q_OBJECT
  public:
    using QPushButton::QPushButton;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};
