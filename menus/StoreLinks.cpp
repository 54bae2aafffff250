/*
 * Builds the store page address of a promoted game from a JSON configuration and passes addresses
 * and shared text to the platform services. StoreConfig::Of loads and checks the configuration
 * once per engine; Parse lets only complete configurations through, and Promoted and PromotionPage
 * rely on that. OpenUrl and ShareText also note each request in MenuHooks, whether or not a
 * service carries it out.
 */
#include "menus/StoreLinks.h"

#include <nlohmann/json.hpp>

#include <regex>

#include "engine/Engine.h"
#include "menus/MenuHooks.h"
#include "platform/services/Services.h"

namespace memoria {
namespace {

// The whole string must match, so a path or even a trailing slash is refused; PromotionPage adds
// its own path right after the host.
bool SafeHost(const std::string& host) {
  static const std::regex pattern(R"(https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]{1,5})?)");
  return std::regex_match(host, pattern);
}

bool SafeWord(const std::string& word) {
  static const std::regex pattern(R"([A-Za-z0-9_.]{1,150})");
  return std::regex_match(word, pattern);
}

// A missing key or a value that is not a string becomes an empty string, which SafeHost and
// SafeWord refuse, so Parse needs no separate check for it.
std::string Text(const nlohmann::json& doc, const char* key) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    // Made unsigned so that bytes above 127 index kHex correctly: "é" is C3 A9 and gives "%C3%A9".
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
        c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<StoreConfig> StoreConfig::Parse(const std::string& json, std::string* error) {
  auto fail = [error](std::string why) -> std::optional<StoreConfig> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  // The last argument turns exceptions off: bad JSON gives a discarded value, tested next.
  const auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
  StoreConfig config;
  config.host = Text(doc, "host");
  config.product = Text(doc, "product");
  if (!SafeHost(config.host)) return fail("'host' must be https:// and a host name only");
  if (!SafeWord(config.product)) return fail("'product' must be one word");
  const auto games = doc.find("games");
  if (games == doc.end() || !games->is_array() || games->empty()) return fail("'games' must list the promoted games");
  for (const auto& g : *games) {
    if (!g.is_object()) return fail("each game is an object");
    Game game{Text(g, "key"), Text(g, "id"), Text(g, "campaign")};
    if (!SafeWord(game.key) || !SafeWord(game.id) || !SafeWord(game.campaign))
      return fail("each game needs 'key', 'id' and 'campaign' as plain words");
    config.games.push_back(std::move(game));
  }
  return config;
}

const std::optional<StoreConfig>& StoreConfig::Of(Engine& engine) {
  struct Cache {
    bool loaded = false;
    std::optional<StoreConfig> config;
  };
  Cache& cache = engine.Service<Cache>();
  if (!cache.loaded) {
    // Set before loading, so a missing or bad configuration is logged once and not read again.
    cache.loaded = true;
    std::string error = "missing";
    if (auto text = engine.resources().LoadText("Config/store")) cache.config = Parse(text->text, &error);
    if (!cache.config) engine.log().Errorf("Configuración de la tienda inválida: {}", error);
  }
  return cache.config;
}

// Needs a non-empty list, which Parse ensures. With three games, 1 gives index 1, while 7 or -1
// gives index 2.
const StoreConfig::Game& StoreConfig::Promoted(int gamePromotion) const {
  // 0 and 1 name their games; any other number the last one.
  const int last = static_cast<int>(games.size()) - 1;
  const int index = gamePromotion >= 0 && gamePromotion < last ? gamePromotion : last;
  return games[static_cast<std::size_t>(index)];
}

std::string StoreConfig::Referrer(const std::string& product, const std::string& campaign) {
  return "utm_source=" + product + "&utm_medium=crosspromotion&utm_campaign=" + campaign + "_cp";
}

std::string StoreConfig::PromotionPage(int gamePromotion) const {
  const Game& game = Promoted(gamePromotion);
  // The referrer is encoded as a whole: its "=" and "&" become "%3D" and "%26", so it stays a
  // single parameter of the address.
  return host + "/store/apps/details?id=" + UrlEncode(game.id) + "&referrer=" + UrlEncode(Referrer(product, game.campaign));
}

// ---------------------------------------------------------------- hooks

MenuHooks& MenuHooksOf(Engine& engine) { return engine.Service<MenuHooks>(); }

void OpenUrl(Engine& engine, const std::string& url) {
  MenuHooksOf(engine).opened.push_back(url);
  Services& services = ServicesOf(engine);
  if (!services.urlOpener || !services.urlOpener->Open(url)) engine.log().Warningf("No se pudo abrir la dirección {}", url);
}

bool ShareText(Engine& engine, const std::string& text) {
  MenuHooksOf(engine).shared.push_back(text);
  Services& services = ServicesOf(engine);
  return services.share && services.share->Share(text);
}

bool NetworkReachable(Engine& engine) {
  const Services& services = ServicesOf(engine);
  // No network service counts as connected, so MenuNoInternet::Retry does not wait in vain.
  return !services.network || services.network->Reachable();
}

}  // namespace memoria
