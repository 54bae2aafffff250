#pragma once
// The hosted services' client library: its start-up check of what it needs on the device, and
// push messaging (a registration token; message contents are not used).
#include <atomic>
#include <functional>
#include <string>

#include "engine/Event.h"

namespace memoria {

class MainThreadQueue;

enum class DependencyStatus { Available, UnavailableDisabled, UnavailableMissing, UnavailableOther };
const char* ToString(DependencyStatus status);

class IHostedServices {
 public:
  virtual ~IHostedServices() = default;
  // The answer comes on the main thread.
  virtual void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) = 0;
};

// In-process services: available unless switched off; answers in a later frame.
class EmbeddedHostedServices : public IHostedServices {
 public:
  explicit EmbeddedHostedServices(MainThreadQueue& mainThread) : mainThread_(mainThread) {}
  void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) override;
  void SetFailing(bool failing) { failing_ = failing; }

 private:
  MainThreadQueue& mainThread_;
  std::atomic<bool> failing_{false};
};

// No hosted services at all: the check answers at once that they cannot start.
class NoHostedServices : public IHostedServices {
 public:
  void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) override {
    if (done) done(DependencyStatus::UnavailableOther);
  }
};

class IPushMessaging {
 public:
  virtual ~IPushMessaging() = default;
  // Turns on token registration; tokens then arrive through TokenReceived on the main thread.
  virtual void EnableTokenRegistration() = 0;
  Event<const std::string&> TokenReceived;
  Event<const std::string&> MessageReceived;
};

// A token made on this machine, delivered in a later frame.
class LocalPushMessaging : public IPushMessaging {
 public:
  explicit LocalPushMessaging(MainThreadQueue& mainThread) : mainThread_(mainThread) {}
  void EnableTokenRegistration() override;

 private:
  MainThreadQueue& mainThread_;
};

// Never registers.
class NoPushMessaging : public IPushMessaging {
 public:
  void EnableTokenRegistration() override {}
};

}  // namespace memoria
