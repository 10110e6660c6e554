#pragma once

#include <QString>

// A stored remedy text laid out for reading: a line break (CR LF) before every "【" so that each
// section stands on a line of its own, and every "#" removed.
QString remedyDisplayText(const QString& content);
