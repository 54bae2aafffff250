#pragma once
// A published content folder as the asset build writes it (catalog.json with each file's size
// and SHA-256): every downloadable deck with a few pictures of `bytesEach` bytes or more.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/services/DeckCache.h"
#include "services/ContentManager.h"

namespace memoria::testing {

inline std::vector<std::string> DownloadableDecks() {
  std::vector<std::string> keys;
  for (const auto& k : ContentManager::CatalogKeys())
    if (ContentManager::IsDownloadable(k)) keys.push_back(k);
  return keys;
}

inline std::filesystem::path PublishDecks(const std::filesystem::path& root, int pictures = 3, std::size_t bytesEach = 0) {
  nlohmann::json decks = nlohmann::json::array();
  for (const auto& key : DownloadableDecks()) {
    nlohmann::json files = nlohmann::json::array();
    std::string listing;
    for (int i = 0; i < pictures; ++i) {
      const std::string name = std::to_string(i) + ".png";
      // A PNG header the test backend reads the size from, then bytes of this picture only.
      std::string bytes = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 64, 0, 0, 0, 64};
      bytes += key + " picture " + std::to_string(i);
      if (bytes.size() < bytesEach) bytes.resize(bytesEach, static_cast<char>('a' + i));
      std::filesystem::create_directories(root / "decks" / key);
      std::ofstream(root / "decks" / key / name, std::ios::binary) << bytes;
      files.push_back({{"name", name}, {"size", bytes.size()}, {"sha256", Sha256Hex(bytes)}});
      listing += name + " " + Sha256Hex(bytes) + "\n";
    }
    decks.push_back({{"key", key}, {"folder", "decks/" + key}, {"sha256", Sha256Hex(listing)}, {"files", files}});
  }
  std::ofstream(root / "catalog.json") << nlohmann::json{{"format", 1}, {"decks", decks}}.dump(1);
  return root;
}

}  // namespace memoria::testing
