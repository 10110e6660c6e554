#include "session_bus.h"

#include <QDBusConnection>

namespace warmup {

// A desktop without a session bus is the toolkit's to meet: the bridge asks for the same
// connection itself and goes on without one.
SessionBus::SessionBus() : connecting_([] { QDBusConnection::sessionBus(); }) {}

SessionBus::~SessionBus() { finish(); }

void SessionBus::finish() {
    if (connecting_.joinable()) connecting_.join();
}

}  // namespace warmup
