// The catalog's decoder, apart from the downloads: it needs no engine, and the fuzz build links it.
#include <nlohmann/json.hpp>

#include "platform/services/DeckCache.h"

namespace memoria {
namespace fs = std::filesystem;
namespace {

// A member of the expected type, else the fallback: json::value throws on a member of another
// type, and a damaged or hostile catalog must not stop the game.
std::string Text(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t Whole(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

}  // namespace

std::optional<std::map<std::string, DeckCache::Deck>> DeckCache::ParseCatalog(std::string_view text,
                                                                             std::vector<std::string>* refused) {
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object() || !doc.contains("decks") || !doc["decks"].is_array()) return std::nullopt;
  std::map<std::string, Deck> catalog;
  for (const auto& d : doc["decks"]) {
    if (!d.is_object() || !d.contains("files") || !d["files"].is_array()) continue;
    const std::string key = Text(d, "key");
    if (!IsPlainContentKey(key)) continue;
    Deck deck{Text(d, "folder"), Text(d, "sha256"), {}};
    bool ok = deck.folder.find("..") == std::string::npos && !deck.folder.empty() && deck.folder.front() != '/';
    for (const auto& f : d["files"]) {
      if (!f.is_object()) {
        ok = false;
        continue;
      }
      File file{Text(f, "name"), Whole(f, "size"), Text(f, "sha256")};
      ok = ok && IsPlainContentKey(fs::path(file.name).stem().string()) && fs::path(file.name).filename() == file.name;
      deck.files.push_back(std::move(file));
    }
    if (ok && !deck.files.empty()) catalog[key] = std::move(deck);
    else if (refused) refused->push_back(key);
  }
  return catalog;
}

}  // namespace memoria
