// Any bytes as the preferences file: set aside and started anew, or values that survive being
// saved and loaded again unchanged (a saved file the next start cannot read loses them all).
#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "FuzzFolder.h"
#include "QuietLog.h"
#include "engine/Preferences.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace memoria;
  Logger& log = fuzz::QuietLog();
  const auto file = fuzz::WriteInput("prefs.json", data, size);
  Preferences prefs(file, log);
  prefs.Load();
  if (std::filesystem::exists(file)) {
    // Read as it stands: every value comes back the same after a save and a load.
    const auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
    if (!doc.is_object()) std::abort();
    prefs.SetString("\x01" "fuzz", "x");
    if (!prefs.Save()) std::abort();
    Preferences again(file, log);
    again.Load();
    if (!std::filesystem::exists(file) || again.GetString("\x01" "fuzz") != "x") std::abort();
    for (const auto& [key, entry] : doc.items()) {
      if (prefs.HasKey(key) != again.HasKey(key) || prefs.GetInt(key, 7) != again.GetInt(key, 7) ||
          prefs.GetString(key, "?") != again.GetString(key, "?"))
        std::abort();
      const float a = prefs.GetFloat(key, 7), b = again.GetFloat(key, 7);
      if (a != b && !(a != a && b != b)) std::abort();
    }
  }
  fuzz::ClearFolder();
  return 0;
}
