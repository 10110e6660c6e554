#pragma once

#include <QPixmap>

// The banner across the top of the window, from its pixels as the executable stores them (a
// binary netpbm picture), read in place: no image reader, no decoder. Throws std::runtime_error
// naming the cause if the stored picture is not one.
QPixmap bannerPixmap();
