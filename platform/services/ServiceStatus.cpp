#include "platform/services/ServiceStatus.h"

#include "platform/services/RemoteConfig.h"

#include <algorithm>
#include <climits>

namespace memoria {

std::optional<std::int32_t> RemoteInt32(const ServiceStatus& status, const IRemoteConfig* config, const std::string& key) {
  if (!status.Available() || !config) return std::nullopt;
  // Clamped, not wrapped: a huge remote value must not turn into a negative one.
  const std::int64_t value = config->GetInt(key);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace memoria
