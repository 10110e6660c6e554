#pragma once

#include <thread>

namespace warmup {

// Reads the desktop's font configuration and its font list on a thread of its own, from
// construction until finish(). The toolkit reads the same configuration when it looks up its first
// font and then finds it read, so that reading no longer holds up the window. Made before the
// application object: it needs none.
class FontConfiguration {
  public:
    FontConfiguration();
    ~FontConfiguration();
    FontConfiguration(const FontConfiguration&) = delete;
    FontConfiguration& operator=(const FontConfiguration&) = delete;

    // Waits for the reading; call before the first font is looked up.
    void finish();

  private:
    std::thread reading_;
};

}  // namespace warmup
