#include "engine/SaveFaults.h"

namespace memoria {

void SaveFaults::Report(Kind kind) {
  slot(kind).reports.fetch_add(1, std::memory_order_release);
  if (wake_) wake_();
}

std::optional<SaveFaults::Kind> SaveFaults::TakeNotice() {
  // A damaged file found at start comes first: it explains why the progress is gone.
  for (Kind kind : {Kind::SetAside, Kind::SaveFailed}) {
    Slot& s = slot(kind);
    if (s.reports.load(std::memory_order_acquire) > 0 && !s.told.exchange(true)) return kind;
  }
  return std::nullopt;
}

}  // namespace memoria
