#include "platform/services/Auth.h"

#include <random>

#include <nlohmann/json.hpp>

#include "engine/AtomicFile.h"
#include "engine/Log.h"
#include "engine/SaveFaults.h"

namespace memoria {

std::string NewUserId() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  // sizeof counts the closing zero byte: 63 - 2 = 61, the last index of the 62 characters.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kAlphabet) - 2);
  std::string id;
  for (int i = 0; i < 28; ++i) id += kAlphabet[pick(device)];
  return id;
}

EmbeddedAuth::~EmbeddedAuth() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    // The joins must happen without the lock, since Run takes the same mutex and would never
    // finish.
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
}

SignInResult EmbeddedAuth::Run() {
  if (failing_) return {SignInResult::Outcome::Faulted, {}, "No se pudo contactar el servicio de identidad (sin red)"};
  std::lock_guard lock(mutex_);
  RemoveStaleTemporaries(file_);
  ReadFailure failure = ReadFailure::None;
  const auto text = ReadWholeFile(file_, kReadLimitBytes, &failure);
  // Nothing there, or a link that leads nowhere: a first sign-in. Anything else (a file this
  // user may not open, a folder, a device, wrong content) is set aside before a new identity is
  // written; one that cannot be moved is kept, and then no identity is written over it.
  if (failure != ReadFailure::Absent) {
    if (text)
      if (auto uid = Decode(*text)) return {SignInResult::Outcome::Success, *uid, {}};
    const auto aside = SetAsideBadFile(file_);
    log_.Warningf("Identidad local ilegible; se crea otra (archivo apartado en {})",
                  aside.empty() ? std::string("ninguna parte: se deja como está") : aside.string());
    if (faults_) faults_->Report(SaveFaults::Kind::SetAside);
  }
  const std::string id = NewUserId();
  if (const std::string error = WriteFileAtomically(file_, nlohmann::json{{"uid", id}}.dump()); !error.empty())
    return {SignInResult::Outcome::Faulted, {}, "No se pudo guardar la identidad local: " + error};
  return {SignInResult::Outcome::Success, id, {}};
}

std::optional<std::string> EmbeddedAuth::Decode(std::string_view text) {
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object() || !doc.contains("uid") || !doc["uid"].is_string()) return std::nullopt;
  std::string uid = doc["uid"].get<std::string>();
  if (uid.empty()) return std::nullopt;
  return uid;
}

void EmbeddedAuth::SignInAnonymously(Done done) {
  std::lock_guard lock(mutex_);
  workers_.emplace_back([this, done = std::move(done)] {
    SignInResult result = Run();
    if (done) done(std::move(result));
  });
}

void NoAuth::SignInAnonymously(Done done) {
  if (done) done({SignInResult::Outcome::Faulted, {}, "No hay servicio de identidad"});
}

}  // namespace memoria
