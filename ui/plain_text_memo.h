#pragma once

#include <QPlainTextEdit>

// The remedy text view: whatever leaves it by copying or dragging is plain text with its line
// breaks, never rich text that other programs would paste with our font and colours.
class PlainTextMemo : public QPlainTextEdit {
    Q_OBJECT
  public:
    using QPlainTextEdit::QPlainTextEdit;

  protected:
    QMimeData* createMimeDataFromSelection() const override;
};
