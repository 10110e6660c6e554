#pragma once

#include "background_task.h"

namespace warmup {

// Reads the desktop's font configuration and its font list. The toolkit reads the same
// configuration when it looks up its first font and then finds it read, so that reading no longer
// holds up the window. Started before the application object: it needs none; finish it before
// the first font is looked up.
BackgroundTask readFontConfiguration();

}  // namespace warmup
