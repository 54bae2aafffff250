/*
 * Keeps achievement progress in memory, loads it once on construction and rewrites the whole JSON
 * file after each accepted change. The progress calls follow one path: refuse when signed out or
 * failing, update the entry, unlock it if it has reached its goal, save, and queue the answer for
 * the main thread. Sign-in state is not stored, so SignIn has to succeed in each run before
 * progress is accepted.
 */
#include "platform/services/EmbeddedGameServices.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/AtomicFile.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "engine/SaveFaults.h"

namespace memoria {

EmbeddedGameServices::EmbeddedGameServices(std::filesystem::path file, MainThreadQueue& mainThread, Logger& log,
                                           SaveFaults* faults)
    : file_(std::move(file)), mainThread_(mainThread), log_(log), faults_(faults) {
  Load();
}

// All or nothing: one bad entry refuses the whole text, so a half-read set of achievements never
// reaches the caller.
std::optional<std::map<std::string, EmbeddedGameServices::Achievement>> EmbeddedGameServices::Decode(std::string_view text,
                                                                                                 std::string* why) {
  auto fail = [why](std::string reason) -> std::optional<std::map<std::string, Achievement>> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  // The false turns off exceptions: malformed text comes back as a discarded value, tested next.
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return fail("no es JSON");
  if (!doc.is_object() || !doc.contains("achievements") || !doc["achievements"].is_object())
    return fail("no es un archivo de logros");
  std::map<std::string, Achievement> out;
  // No structured binding here: the fuzz build's clang cannot capture one in a lambda.
  for (const auto& item : doc["achievements"].items()) {
    const std::string& id = item.key();
    const nlohmann::json& a = item.value();
    if (!a.is_object()) return fail("el logro '" + id + "' no es un objeto");
    Achievement& entry = out[id];
    // Each member is looked at before it is read: a value of another type would throw.
    auto member = [&](const char* name, auto isRightType) {
      const auto it = a.find(name);
      if (it == a.end()) return true;
      return isRightType(*it);
    };
    // A member that is absent passes. Steps must be an integer that fits an int, so 2.5 or
    // 3000000000 is refused instead of being cut down; percent takes either kind of number.
    const bool ok =
        member("percent", [](const nlohmann::json& v) { return v.is_number(); }) &&
        member("steps", [](const nlohmann::json& v) {
          return v.is_number_integer() && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
        }) &&
        member("revealed", [](const nlohmann::json& v) { return v.is_boolean(); }) &&
        member("unlocked", [](const nlohmann::json& v) { return v.is_boolean(); }) &&
        member("unlockedOn", [](const nlohmann::json& v) { return v.is_string(); });
    if (!ok) return fail("el logro '" + id + "' tiene un miembro de tipo inesperado");
    // Absent members take these defaults, so an empty object is a valid entry: no progress, hidden
    // and locked.
    entry.percent = a.value("percent", 0.0);
    entry.steps = a.value("steps", 0);
    entry.revealed = a.value("revealed", false);
    entry.unlocked = a.value("unlocked", false);
    entry.unlockedOn = a.value("unlockedOn", std::string());
  }
  return out;
}

void EmbeddedGameServices::Load() {
  RemoveStaleTemporaries(file_);
  ReadFailure failure = ReadFailure::None;
  const auto text = ReadWholeFile(file_, kReadLimitBytes, &failure);
  signedIn_ = false;  // every process signs in again
  // Nothing there, or a link that leads nowhere: a first start. Anything else that cannot be
  // read (a file this user may not open, a folder, a device, a huge file) is set aside, never
  // written over as if absent.
  if (!text && failure == ReadFailure::Absent) return;
  // Stands when the file could not be read at all; Decode replaces it with its own reason when the
  // content is at fault.
  std::string why = "no se puede leer";
  if (text) {
    if (auto decoded = Decode(*text, &why)) {
      achievements_ = std::move(*decoded);
      return;
    }
  }
  // achievements_ is still empty here, so play starts from nothing and the next Save writes a new
  // file under the original name.
  const auto aside = SetAsideBadFile(file_);
  log_.Warningf("Logros locales ilegibles ({}); se empieza de cero (archivo apartado en {})", why,
                aside.empty() ? std::string("ninguna parte: se deja como está") : aside.string());
  if (faults_) faults_->Report(SaveFaults::Kind::SetAside);
}

void EmbeddedGameServices::Save() {
  nlohmann::json doc;
  // Set even with nothing to store: Decode requires this member to be an object, and would refuse
  // the file at the next start without it.
  doc["achievements"] = nlohmann::json::object();
  for (const auto& [id, a] : achievements_)
    doc["achievements"][id] = {{"percent", a.percent}, {"steps", a.steps}, {"revealed", a.revealed}, {"unlocked", a.unlocked}, {"unlockedOn", a.unlockedOn}};
  const std::string error = WriteFileAtomically(file_, doc.dump(1));
  // An empty string means the write succeeded. A failure is logged and reported, but the caller's
  // answer does not depend on it, and the progress stays in memory for the next Save.
  if (error.empty()) return;
  log_.Errorf("No se pudieron guardar los logros: {}", error);
  if (faults_) faults_->Report(SaveFaults::Kind::SaveFailed);
}

void EmbeddedGameServices::Unlock(const std::string& id, Achievement& a) {
  // Leaves at once when already unlocked, so the day of the first unlock is kept.
  if (a.unlocked) return;
  // Either 100 percent or enough steps will do. With a total of 10, 9 steps return here and 10
  // unlock; an identifier missing from totalSteps cannot unlock by steps.
  if (a.percent < 100.0) {
    const auto total = totalSteps.find(id);
    if (total == totalSteps.end() || a.steps < total->second) return;
  }
  a.unlocked = true;
  a.revealed = true;
  if (today) {
    a.unlockedOn = today();
  } else {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    a.unlockedOn = day;
  }
}

void EmbeddedGameServices::Answer(Done done, bool ok) {
  if (!done) return;
  // Queued even when the result is already known, so the callback never runs inside the request
  // that caused it.
  mainThread_.Enqueue([done = std::move(done), ok] { done(ok); });
}

void EmbeddedGameServices::SignIn(SignInMode, Done done) {
  // The mode makes no difference here. A failed attempt also ends a session that was already
  // signed in.
  signedIn_ = !failing_;
  Answer(std::move(done), signedIn_);
}

void EmbeddedGameServices::SignOut() { signedIn_ = false; }

void EmbeddedGameServices::ReportProgress(const std::string& id, double percent, Done done) {
  if (failing_ || !signedIn_) return Answer(std::move(done), false);
  Achievement& a = achievements_[id];
  // Progress never goes down: after 60, a report of 40 leaves 60, and one of 150 counts as 100.
  a.percent = std::max(a.percent, std::clamp(percent, 0.0, 100.0));
  if (a.percent >= 100.0) Unlock(id, a);
  a.revealed = true;
  Save();
  Answer(std::move(done), true);
}

void EmbeddedGameServices::Increment(const std::string& id, int steps, Done done) {
  // Negative steps are refused, so a count cannot be lowered this way; zero is accepted.
  if (failing_ || !signedIn_ || steps < 0) return Answer(std::move(done), false);
  Achievement& a = achievements_[id];
  // Saturates: a file may hold any count, and an overflow would wrap it round.
  a.steps = static_cast<int>(std::min<long long>(static_cast<long long>(a.steps) + steps, std::numeric_limits<int>::max()));
  // Comes before Save so that the unlock and its day go into the same write as the steps.
  Unlock(id, a);
  Save();
  Answer(std::move(done), true);
}

void EmbeddedGameServices::SetStepsAtLeast(const std::string& id, int steps, Done done) {
  if (failing_ || !signedIn_) return Answer(std::move(done), false);
  Achievement& a = achievements_[id];
  // Only raises the count: 5 after 8 leaves 8. Repeating the call therefore adds nothing, unlike
  // Increment.
  a.steps = std::max(a.steps, steps);
  Unlock(id, a);
  Save();
  Answer(std::move(done), true);
}

void EmbeddedGameServices::Reveal(const std::string& id, Done done) {
  if (failing_ || !signedIn_) return Answer(std::move(done), false);
  // Creates the entry if there is none yet; its progress is left alone.
  achievements_[id].revealed = true;
  Save();
  Answer(std::move(done), true);
}

// Only counts the request, signed in or not; no screen is opened here.
void EmbeddedGameServices::ShowAchievements() { ++screenRequests_; }

}  // namespace memoria
