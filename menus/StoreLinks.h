#pragma once
// Store listing pages of the maker's other games (the game's own page is the app's setting,
// AppInfo::storeUrl). The host and the package identifiers are configuration ("Config/store");
// every query value is escaped, so nothing read from outside can change what an address says.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace memoria {

class Engine;

struct StoreConfig {
  struct Game {
    std::string key;       // "OV", "PB", "DS": the "prom_juego" value
    std::string id;        // store package identifier
    std::string campaign;  // campaign word
  };
  std::string host;     // "https://store.example"
  std::string product;  // the utm_source word
  std::vector<Game> games;  // by promotion number; the last one also stands for any other number

  // Parses the configuration; nullopt (with why) when a value is missing or unsafe.
  static std::optional<StoreConfig> Parse(const std::string& json, std::string* error = nullptr);
  // The bundled configuration, cached per world; nullopt (logged) when it is missing or bad.
  static const std::optional<StoreConfig>& Of(Engine& engine);

  const Game& Promoted(int gamePromotion) const;
  // The promoted game's page with its referrer.
  std::string PromotionPage(int gamePromotion) const;
  static std::string Referrer(const std::string& product, const std::string& campaign);
};

// Percent-encoding of a query value (RFC 3986 unreserved characters kept).
std::string UrlEncode(std::string_view text);

}  // namespace memoria
