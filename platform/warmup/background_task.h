#pragma once

#include <functional>
#include <thread>

namespace warmup {

// Work the first window will wait for, run on a thread of its own from construction until
// finish() (or destruction), so that it overlaps the program's other start-up work.
class BackgroundTask {
  public:
    explicit BackgroundTask(std::function<void()> work);
    ~BackgroundTask();
    BackgroundTask(BackgroundTask&&) = default;
    BackgroundTask& operator=(BackgroundTask&&) = delete;
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Waits for the work to end.
    void finish();

  private:
    std::thread running_;
};

}  // namespace warmup
