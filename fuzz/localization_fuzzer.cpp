// Any bytes as a language table (Idiomas/<code>): refused, or texts that can be looked up,
// switched to and from.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/services/Localization.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace memoria;
  const std::string text(reinterpret_cast<const char*>(data), size);
  TableLocalization loc;
  const bool added = loc.AddLanguage({"xx", "Xx"}, text);
  const bool loaded = loc.LoadTable(text);
  if (added != loaded) std::abort();
  if (added) {
    if (!loc.SetLanguage("xx")) std::abort();
    (void)loc.Text("menu_jugar");
    (void)loc.Text("");
  }
  (void)loc.DefaultLanguage();
  return 0;
}
