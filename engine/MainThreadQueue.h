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
    {
      std::lock_guard lock(mutex_);
      pending_.push_back(std::move(action));
    }
    if (wake_) wake_();
  }
  // Called after each Enqueue, on the queuing thread: a resting loop is woken for the action.
  // Set once, before other threads queue.
  void SetWaker(std::function<void()> wake) { wake_ = std::move(wake); }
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
  std::function<void()> wake_;
};

}  // namespace memoria
