#pragma once

#include <QString>

namespace dialogs {

// The caption of every box: the application's name.
QString applicationTitle();

// A modal box with the text, no icon and one "OK" button that Enter and Esc both press.
void showMessage(const QString& text);

// The report of a failure that a handler let through: stop icon, the failure's text.
void showFailure(const QString& text);

// The failure's text as reported: a "." is added unless the text is empty or already ends with
// "." or a character that sorts below it.
QString withFinalPeriod(const QString& text);

}  // namespace dialogs
