/*
 * Holds the parts of a commit that do not depend on a database. PlanCommit turns the loaded states
 * and a request into the states to store, or a refusal, and touches no storage itself. CommitQueue
 * carries commits from the callers' threads to a storage's writers: Push adds one, Take hands out
 * a batch, Answer calls the callbacks, and the count of unanswered commits lets Drain wait for the
 * last. CommitAsync and CommitAndWait convert between the blocking and the callback form.
 */
#include "server/Storage.h"

#include <chrono>
#include <cstdint>
#include <iterator>
#include <set>

namespace memoria::server {

using protocol::ErrorCode;

// The set only filters repeats; the vector keeps the order of first mention, reads before writes.
std::vector<std::string> PathsOf(const CommitRequest& request) {
  std::vector<std::string> paths;
  std::set<std::string> seen;
  for (const auto& read : request.reads)
    if (seen.insert(read.path).second) paths.push_back(read.path);
  for (const auto& write : request.writes)
    if (seen.insert(write.path).second) paths.push_back(write.path);
  return paths;
}

void IStorage::CommitAsync(CommitRequest request, CommitCheck check, CommitDone done) {
  CommitOutcome outcome;
  std::exception_ptr error;
  try {
    outcome = Commit(request, check);
  } catch (...) {
    error = std::current_exception();
  }
  done(std::move(outcome), error);
}

void CommitQueue::Push(CommitRequest request, CommitCheck check, IStorage::CommitDone done) {
  auto waiting = std::make_unique<Waiting>();
  waiting->request = std::move(request);
  waiting->check = std::move(check);
  waiting->done = std::move(done);
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    // One wake-up per change from empty to filled is enough: a writer that leaves commits behind
    // passes the signal on in Take.
    wake = queue_.empty();
    queue_.push_back(std::move(waiting));
    ++unanswered_;
  }
  if (wake) queued_.notify_one();
}

bool CommitQueue::Take(Batch& batch, std::size_t most) {
  batch.clear();
  std::unique_lock lock(mutex_);
  queued_.wait(lock, [&] { return !queue_.empty() || stopping_; });
  // An empty queue here means stopping_ ended the wait; while commits remain they are still handed
  // out after Stop.
  if (queue_.empty()) return false;
  if (queue_.size() <= most) {
    batch.swap(queue_);
  } else {
    batch.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.begin() + std::ptrdiff_t(most)));
    queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(most));
    // The rest is for another writer, if one is idle: no Push will wake it while some wait.
    queued_.notify_one();
  }
  return true;
}

void CommitQueue::Answer(Batch& batch) {
  // The callbacks run without mutex_ held, so one of them may push another commit.
  for (auto& w : batch)
    if (w->done) w->done(std::move(w->outcome), w->error);
  const std::size_t answered = batch.size();
  // What the answers hold (a session, say) is let go before Drain can return: whoever drains
  // may then free what its destructor touches.
  batch.clear();
  bool none = false;
  {
    std::lock_guard lock(mutex_);
    unanswered_ -= answered;
    none = unanswered_ == 0;
  }
  if (none) answered_.notify_all();
}

void CommitQueue::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  answered_.notify_all();
}

void CommitQueue::Drain() {
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [&] { return unanswered_ == 0; });
}

CommitOutcome CommitAndWait(IStorage& storage, const CommitRequest& request, const CommitCheck& check) {
  std::mutex doneMutex;
  std::condition_variable doneCv;
  bool finished = false;
  CommitOutcome result;
  std::exception_ptr failure;
  storage.CommitAsync(request, check, [&](CommitOutcome outcome, std::exception_ptr error) {
    // The lock is held through notify_one, so the waiting thread cannot return and destroy these
    // locals while the callback still uses them.
    std::lock_guard lock(doneMutex);
    result = std::move(outcome);
    failure = error;
    finished = true;
    doneCv.notify_one();
  });
  std::unique_lock lock(doneMutex);
  doneCv.wait(lock, [&] { return finished; });
  if (failure) std::rethrow_exception(failure);
  return result;
}

protocol::Timestamp Now() {
  return {std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count()};
}

std::variant<DocMap, Refusal> PlanCommit(const CommitRequest& request, const DocMap& before, protocol::Timestamp now,
                                         const CommitCheck& check) {
  if (check.access)
    if (auto refusal = check.access(request, before)) return *refusal;
  for (const auto& read : request.reads) {
    auto it = before.find(read.path);
    // A path absent from `before` counts as version 0, so a read of version 0 passes for it and
    // any other version is a conflict.
    const std::int64_t current = it == before.end() ? 0 : it->second.doc.version;
    if (current != read.version)
      return Refusal{ErrorCode::Conflict, "", read.path + " changed since it was read"};
  }
  DocMap after;
  for (const auto& write : request.writes) {
    auto it = after.find(write.path);
    // Only the first write to a path copies the old state and raises its version; later ones build
    // on that result. Two writes to a document at version 7 leave one entry, raised once to 8.
    if (it == after.end()) {
      auto old = before.find(write.path);
      StoredDoc start = old != before.end() ? old->second : StoredDoc{Document{write.path, false, 0, {}, {}}, "", nullptr};
      start.doc.version += 1;
      it = after.emplace(write.path, std::move(start)).first;
    }
    auto next = protocol::ApplyWrite(it->second.doc, write, now);
    if (!next) return Refusal{ErrorCode::NotFound, "", write.path + " does not exist"};
    it->second.doc = std::move(*next);
  }
  // The rules come last because they judge the finished states, and they may still change `after`
  // before it is returned.
  if (check.rules)
    if (auto refusal = check.rules(request, before, after)) return *refusal;
  return after;
}

}  // namespace memoria::server
