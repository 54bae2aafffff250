#include "platform/services/ServiceStatus.h"

#include "platform/services/RemoteConfig.h"

namespace memoria {

std::optional<std::int32_t> RemoteInt32(const ServiceStatus& status, const IRemoteConfig* config, const std::string& key) {
  if (!status.Available() || !config) return std::nullopt;
  return static_cast<std::int32_t>(config->GetInt(key));
}

}  // namespace memoria
