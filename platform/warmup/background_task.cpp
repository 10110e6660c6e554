#include "background_task.h"

#include <utility>

namespace warmup {

BackgroundTask::BackgroundTask(std::function<void()> work) : running_(std::move(work)) {}

BackgroundTask::~BackgroundTask() { finish(); }

void BackgroundTask::finish() {
    if (running_.joinable()) running_.join();
}

}  // namespace warmup
