#pragma once
// Whether the hosted services can be used right now, for the code below the services gateway:
// services/FirebaseManager sets it as its state changes, and data/ asks it instead of the
// gateway. Safe from any thread, as the background load reads it when it migrates a record.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace memoria {

class IRemoteConfig;

class ServiceStatus {
 public:
  bool Available() const { return available_.load(std::memory_order_acquire); }
  void SetAvailable(bool available) { available_.store(available, std::memory_order_release); }

 private:
  std::atomic<bool> available_{false};
};

// A remote integer clamped to 32 bits, as it stands now: nothing while the services are
// unavailable or no remote configuration is installed.
std::optional<std::int32_t> RemoteInt32(const ServiceStatus& status, const IRemoteConfig* config, const std::string& key);

}  // namespace memoria
