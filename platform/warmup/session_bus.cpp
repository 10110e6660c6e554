#include "session_bus.h"

#include <QDBusConnection>

namespace warmup {

// A desktop without a session bus is the toolkit's to meet: the bridge asks for the same
// connection itself and goes on without one.
BackgroundTask connectSessionBus() {
    return BackgroundTask([] { QDBusConnection::sessionBus(); });
}

}  // namespace warmup
