// Any bytes as a level list ("Niveles/LevelList", "Niveles/JuegoRapidoList"): refused with a
// reason, or a list whose every entry can be checked for play.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "modes/LevelItem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace memoria;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto list = LevelItemList::Parse(text, &error);
  if (!list) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const auto& level : list->levelList) {
    (void)level.Problem();
  }
  return 0;
}
