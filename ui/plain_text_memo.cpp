/*
 * Offers the selection as text only, in a new QMimeData the caller owns.
 */
#include "plain_text_memo.h"

#include <QMimeData>
#include <QTextDocumentFragment>

QMimeData* PlainTextMemo::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    data->setText(textCursor().selection().toPlainText());
    return data;
}
