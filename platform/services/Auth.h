#pragma once
// Anonymous sign-in. The completion comes on a worker thread, as the hosted service's does; the
// caller publishes the result to the main thread itself.
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace memoria {

class Logger;
class SaveFaults;

struct SignInResult {
  enum class Outcome { Success, Cancelled, Faulted } outcome = Outcome::Faulted;
  std::string userId;  // Success only
  std::string error;   // Faulted only: the error's full text
};

class IAuth {
 public:
  using Done = std::function<void(SignInResult)>;
  virtual ~IAuth() = default;
  virtual void SignInAnonymously(Done done) = 0;
  // The id the service signs requests with now; empty when it cannot say. It can differ from
  // the last sign-in's answer when the service had to sign in anew on its own.
  virtual std::string CurrentUserId() const { return {}; }
};

// The identity kept on this machine: a random user id created at the first sign-in and kept
// in a file of the data folder. Each sign-in completes on its own worker thread.
class EmbeddedAuth : public IAuth {
 public:
  // `faults`, when given, hears of an identity file set aside (the player gets a new identity).
  EmbeddedAuth(std::filesystem::path file, Logger& log, SaveFaults* faults = nullptr)
      : file_(std::move(file)), log_(log), faults_(faults) {}
  ~EmbeddedAuth() override;  // waits for sign-ins still running
  void SignInAnonymously(Done done) override;

  // Sign-ins fail (faulted) while set: no network, or a test.
  void SetFailing(bool failing) { failing_ = failing; }

  // The id file's user id; nullopt for anything else, however well-formed.
  static std::optional<std::string> Decode(std::string_view text);

 private:
  SignInResult Run();
  std::filesystem::path file_;
  Logger& log_;
  SaveFaults* faults_;
  std::atomic<bool> failing_{false};
  std::mutex mutex_;  // the id file and the worker list
  std::vector<std::thread> workers_;
};

// No hosted identity: every sign-in is faulted.
class NoAuth : public IAuth {
 public:
  void SignInAnonymously(Done done) override;
};

// A new anonymous user id: 28 letters and digits.
std::string NewUserId();

}  // namespace memoria
