// Any bytes as the achievements file: set aside and started anew (never a crash, whatever type a
// member has), or read as it stands, and then every achievement survives a save and a load.
#include <cstdint>
#include <cstdlib>

#include "FuzzFolder.h"
#include "QuietLog.h"
#include "engine/MainThreadQueue.h"
#include "engine/SaveFaults.h"
#include "platform/services/EmbeddedGameServices.h"

namespace {

bool Same(const memoria::EmbeddedGameServices::Achievement& a, const memoria::EmbeddedGameServices::Achievement& b) {
  return a.percent == b.percent && a.steps == b.steps && a.revealed == b.revealed && a.unlocked == b.unlocked &&
         a.unlockedOn == b.unlockedOn;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace memoria;
  Logger& log = fuzz::QuietLog();
  const auto file = fuzz::WriteInput("achievements.json", data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto decoded = EmbeddedGameServices::Decode(text);
  MainThreadQueue queue;
  SaveFaults faults;
  EmbeddedGameServices account(file, queue, log, &faults);
  // Read as it stands, or set aside (and the player told): nothing in between.
  if (decoded.has_value() != std::filesystem::exists(file)) std::abort();
  if (decoded.has_value() == (faults.count(SaveFaults::Kind::SetAside) > 0)) std::abort();
  if (decoded && decoded->size() != account.achievements().size()) std::abort();
  // Every way progress moves, from whatever counts were read, then a save and a load.
  account.SignIn(SignInMode::Silent, {});
  for (const auto& [id, a] : account.achievements()) {
    account.Increment(id, 1 + static_cast<int>(size % 7), {});
    account.SetStepsAtLeast(id, static_cast<int>(size), {});
  }
  account.ReportProgress("\x01" "fuzz", 100, {});
  EmbeddedGameServices again(file, queue, log);
  if (again.achievements().size() != account.achievements().size()) std::abort();
  for (const auto& [id, a] : account.achievements()) {
    const auto it = again.achievements().find(id);
    if (it == again.achievements().end() || !Same(a, it->second)) std::abort();
  }
  queue.Drain();
  fuzz::ClearFolder();
  return 0;
}
