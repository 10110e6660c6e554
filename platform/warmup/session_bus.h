#pragma once

#include "background_task.h"

namespace warmup {

// Connects to the desktop's session bus. The toolkit's accessibility bridge waits for that
// connection when the window's first control is made; made beside the window's other work, it no
// longer holds the window up. Started once the application object exists; finishing it waits for
// the connection, made or refused.
BackgroundTask connectSessionBus();

}  // namespace warmup
