#pragma once

#include <thread>

namespace warmup {

// Connects to the desktop's session bus on a thread of its own, from construction until finish().
// The toolkit's accessibility bridge waits for that connection when the window's first control
// is made; made beside the window's other work, it no longer holds the window up. Made once the
// application object exists.
class SessionBus {
  public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Waits for the connection, made or refused.
    void finish();

  private:
    std::thread connecting_;
};

}  // namespace warmup
