/*
 * Plays a game-services account from a map of achievements that is loaded once at construction. A
 * progress request is refused while failures are switched on or nobody is signed in; otherwise it
 * changes the map entry, lets Unlock decide where progress can complete it, writes the whole map
 * to the file and queues the answer. Progress only moves upwards, and an unlock is never undone.
 */
#include "platform/services/EmbeddedGameServices.h"

#include <algorithm>
#include <ctime>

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

void EmbeddedGameServices::Load() {
  ReadFailure failure = ReadFailure::None;
  const auto text = ReadWholeFile(file_, kReadLimitBytes, &failure);
  // Something that is no file (a folder, a device) or a huge one is damage too; an absent file
  // is a first start.
  if (!text && !IsDamage(failure)) return;
  // With exceptions turned off, a parse error yields a discarded value. Unreadable files are given
  // the same value, so both kinds of damage take the branch below.
  const auto doc = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json(nlohmann::json::value_t::discarded);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("achievements") || !doc["achievements"].is_object()) {
    // Moved away before starting empty, because the next Save writes to this same path.
    const auto aside = SetAsideBadFile(file_);
    log_.Warningf("Logros locales ilegibles; se empieza de cero (archivo apartado en {})", aside.string());
    if (faults_) faults_->Report(SaveFaults::Kind::SetAside);
    return;
  }
  for (const auto& [id, a] : doc["achievements"].items()) {
    if (!a.is_object()) continue;
    Achievement& out = achievements_[id];
    out.percent = a.value("percent", 0.0);
    out.steps = a.value("steps", 0);
    out.revealed = a.value("revealed", false);
    out.unlocked = a.value("unlocked", false);
    out.unlockedOn = a.value("unlockedOn", std::string());
  }
  signedIn_ = false;  // every process signs in again
}

void EmbeddedGameServices::Save() {
  nlohmann::json doc;
  doc["achievements"] = nlohmann::json::object();
  for (const auto& [id, a] : achievements_)
    doc["achievements"][id] = {{"percent", a.percent}, {"steps", a.steps}, {"revealed", a.revealed}, {"unlocked", a.unlocked}, {"unlockedOn", a.unlockedOn}};
  const std::string error = WriteFileAtomically(file_, doc.dump(1));
  if (error.empty()) return;
  log_.Errorf("No se pudieron guardar los logros: {}", error);
  if (faults_) faults_->Report(SaveFaults::Kind::SaveFailed);
}

// Unlocks at 100 percent or when the steps reach the total for the id: with a total of 10, 9 steps
// return early and 10 pass. An id without a total cannot unlock by steps. The first return keeps
// the original unlock date when later progress arrives.
void EmbeddedGameServices::Unlock(const std::string& id, Achievement& a) {
  if (a.unlocked) return;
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
  mainThread_.Enqueue([done = std::move(done), ok] { done(ok); });
}

void EmbeddedGameServices::SignIn(SignInMode, Done done) {
  // A failed attempt also ends a session that was already signed in.
  signedIn_ = !failing_;
  Answer(std::move(done), signedIn_);
}

void EmbeddedGameServices::SignOut() { signedIn_ = false; }

void EmbeddedGameServices::ReportProgress(const std::string& id, double percent, Done done) {
  if (failing_ || !signedIn_) return Answer(std::move(done), false);
  Achievement& a = achievements_[id];
  // With 60 stored, a report of 40 leaves 60, and one of 140 is clamped to 100.
  a.percent = std::max(a.percent, std::clamp(percent, 0.0, 100.0));
  if (a.percent >= 100.0) Unlock(id, a);
  a.revealed = true;
  Save();
  Answer(std::move(done), true);
}

void EmbeddedGameServices::Increment(const std::string& id, int steps, Done done) {
  // Negative steps are refused, as they would lower the count.
  if (failing_ || !signedIn_ || steps < 0) return Answer(std::move(done), false);
  Achievement& a = achievements_[id];
  a.steps += steps;
  Unlock(id, a);
  Save();
  Answer(std::move(done), true);
}

void EmbeddedGameServices::SetStepsAtLeast(const std::string& id, int steps, Done done) {
  if (failing_ || !signedIn_) return Answer(std::move(done), false);
  Achievement& a = achievements_[id];
  // Repeating a report is harmless: with 7 stored, asking for 5 keeps 7, whereas Increment would
  // add.
  a.steps = std::max(a.steps, steps);
  Unlock(id, a);
  Save();
  Answer(std::move(done), true);
}

void EmbeddedGameServices::Reveal(const std::string& id, Done done) {
  if (failing_ || !signedIn_) return Answer(std::move(done), false);
  achievements_[id].revealed = true;
  Save();
  Answer(std::move(done), true);
}

void EmbeddedGameServices::ShowAchievements() { ++screenRequests_; }

}  // namespace memoria
