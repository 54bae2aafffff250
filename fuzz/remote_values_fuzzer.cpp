// Any bytes as the remote values, both as fetched and as the cache kept across runs: the
// defaults, or values that can be read, activated and cached, and read again from the cache.
#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "FuzzFolder.h"
#include "QuietLog.h"
#include "platform/services/RemoteConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace memoria;
  Logger& log = fuzz::QuietLog();
  const auto fetched = fuzz::WriteInput("remote.json", data, size);
  const auto cache = fuzz::WriteInput("remote_cache.json", data, size);
  const auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
  {
    FileRemoteConfig config(fetched, log, nullptr, {cache, {{"partidas_rate", "12"}}, nullptr});
    bool ok = false;
    config.SetDefaults({{"partidas_rate", std::int64_t{10}}, {"version", std::string("1")}}, [] {});
    config.Fetch([&](bool result) { ok = result; });
    if (ok != doc.is_object()) std::abort();
    config.Activate([](bool) {});
    if (ok && config.GetInt("partidas_rate") != 12) std::abort();
    if (doc.is_object())
      for (const auto& [key, value] : doc.items()) (void)config.GetInt(key), (void)config.GetString(key);
  }
  if (doc.is_object()) {
    // The cache the fetch left is read back on the next start.
    FileRemoteConfig next(fetched, log, nullptr, {cache, {}, nullptr});
    if (next.GetInt("partidas_rate") != 12) std::abort();
  }
  fuzz::ClearFolder();
  return 0;
}
