/*
 * Stands in for the hosted services within the process: the dependency check and the push token
 * are both worked out at the call and delivered through the main-thread queue.
 */
#include "platform/services/HostedServices.h"

#include <memory>

#include "engine/MainThreadQueue.h"
#include "platform/services/Auth.h"

namespace memoria {

const char* ToString(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
    case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
    case DependencyStatus::UnavailableOther: return "UnavailableOther";
  }
  return "?";
}

void EmbeddedHostedServices::CheckAndFixDependencies(std::function<void(DependencyStatus)> done) {
  // Read now rather than on delivery, so a later SetFailing does not change an answer already
  // queued.
  const DependencyStatus status = failing_ ? DependencyStatus::UnavailableOther : DependencyStatus::Available;
  mainThread_.Enqueue([done = std::move(done), status] {
    if (done) done(status);
  });
}

void LocalPushMessaging::EnableTokenRegistration() {
  // Each call makes a new token; none is stored.
  const std::string token = "local-" + NewUserId();
  mainThread_.Enqueue([this, token] { TokenReceived.Invoke(token); });
}

}  // namespace memoria
