#pragma once
// What went wrong with the player's files, kept for the one short notice that tells them: a save
// that failed (the previous file stays whole) or a damaged file set aside and started afresh.
// Any thread may report (the saved data load on their own threads); the running scene's notice
// takes what is due on the main thread. Each kind is told once per run: a folder that cannot be
// written fails every save, and one notice says so.
#include <atomic>
#include <functional>
#include <optional>

namespace memoria {

class SaveFaults {
 public:
  enum class Kind { SaveFailed, SetAside };

  void Report(Kind kind);
  // Called after each Report, on the reporting thread (a resting loop is woken to show it). Set
  // once, before anything reports.
  void SetWaker(std::function<void()> wake) { wake_ = std::move(wake); }
  // The next kind not yet told, marked told; nothing when all is quiet.
  std::optional<Kind> TakeNotice();
  // How often each kind was reported (told or not).
  int count(Kind kind) const { return slot(kind).reports.load(std::memory_order_relaxed); }

 private:
  struct Slot {
    std::atomic<int> reports{0};
    std::atomic<bool> told{false};
  };
  Slot& slot(Kind kind) { return kind == Kind::SaveFailed ? saveFailed_ : setAside_; }
  const Slot& slot(Kind kind) const { return kind == Kind::SaveFailed ? saveFailed_ : setAside_; }
  Slot saveFailed_, setAside_;
  std::function<void()> wake_;
};

}  // namespace memoria
