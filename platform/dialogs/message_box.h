#pragma once

#include <QString>

namespace dialogs {

// The caption of every box: the application's name.
QString applicationTitle();

// A modal box with the text, no icon and one "OK" button that Enter and Esc both press.
void showMessage(const QString& text);

// The report of a failure that a handler let through: stop icon, the failure's text.
void showFailure(const QString& text);

// Runs a handler and reports what it lets through, before the failure can reach the event loop.
template <typename Handler>
void reportingFailures(Handler&& handler);

// The failure's text as reported: a "." is added unless the text is empty or already ends with
// "." or a character that sorts below it.
QString withFinalPeriod(const QString& text);

}  // namespace dialogs

#include <exception>

template <typename Handler>
void dialogs::reportingFailures(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& failure) {
        showFailure(QString::fromUtf8(failure.what()));
    }
}
