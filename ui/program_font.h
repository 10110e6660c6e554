#pragma once

#include <QFont>

// The program's one font: the first face of its list that this desktop has, at 13 pixels.
QFont programFont();
