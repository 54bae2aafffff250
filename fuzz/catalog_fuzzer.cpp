// Any bytes as the deck catalog (catalog.json of the hosted content): not a catalog, or decks
// whose folder and file names all stay inside the content and cache folders.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/services/DeckCache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace memoria;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto catalog = DeckCache::ParseCatalog(text);
  if (!catalog) return 0;
  for (const auto& [key, deck] : *catalog) {
    if (!IsPlainContentKey(key) || deck.files.empty() || deck.folder.empty() || deck.folder.front() == '/' ||
        deck.folder.find("..") != std::string::npos)
      std::abort();
    for (const auto& file : deck.files)
      if (file.name.empty() || file.name.find('/') != std::string::npos || file.name == "." || file.name == "..")
        std::abort();
  }
  return 0;
}
