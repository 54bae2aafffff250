#pragma once
// Actions queued from any thread run on the main thread at the start of a later frame, in the
// order they were queued.
#include <deque>
#include <functional>
#include <mutex>

namespace memoria {

class MainThreadQueue {
 public:
  void Enqueue(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(action));
  }
  // Main thread only. Actions queued while draining wait for the next frame.
  void Drain() {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(pending_);
    }
    for (auto& action : batch) action();
  }
  std::size_t Pending() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> pending_;
};

}  // namespace memoria
