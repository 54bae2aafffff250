/*
 * Parses the reward ladder from JSON text and validates each entry in turn. The first bad entry
 * ends the parse with its zero-based position in the message, and no partial ladder is returned.
 */
#include "data/RewardList.h"

#include <nlohmann/json.hpp>

namespace memoria {

std::optional<RewardList> RewardList::Parse(const std::string& json, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<RewardList> {
    if (error) *error = why;
    return std::nullopt;
  };
  // Exceptions are switched off for syntax errors only, which give a discarded value; value()
  // below can still throw on a wrong type.
  const auto doc = nlohmann::json::parse(json, nullptr, false);
  // The order matters: indexing a const document by a key it lacks is undefined, so contains() has
  // to come first.
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("rewardList") || !doc["rewardList"].is_array())
    return fail("se esperaba un objeto con la lista \"rewardList\"");
  RewardList out;
  int index = 0;
  try {
  for (const auto& item : doc["rewardList"]) {
    const std::string where = "premio " + std::to_string(index++);
    if (!item.is_object()) return fail(where + ": no es un objeto");
    RewardItem r;
    // A missing CantWin reads as 0 and is then refused by the minimum of 1, which makes the member
    // mandatory.
    r.CantWin = item.value("CantWin", 0);
    const int tipo = item.value("TipoRecompensa", 0);
    if (tipo != 0 && tipo != 1) return fail(where + ": TipoRecompensa desconocido");
    r.TipoRecompensa = static_cast<enmRewardType>(tipo);
    r.Imagen = item.value("Imagen", std::string());
    r.sKey = item.value("sKey", std::string());
    r.iKey = item.value("iKey", 0);
    if (r.CantWin < 1) return fail(where + ": CantWin debe ser al menos 1");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    if (r.TipoRecompensa == enmRewardType::Deck && r.sKey.rfind("c_", 0) != 0) return fail(where + ": sKey no es un mazo");
    if (r.TipoRecompensa == enmRewardType::Skin && (r.iKey < 0 || r.iKey > 7)) return fail(where + ": iKey fuera de 0..7");
    out.rewardList.push_back(r);
  }
  } catch (const nlohmann::json::exception& e) {
    // The index was already advanced when `where` was built, hence the minus one.
    return fail("premio " + std::to_string(index - 1) + ": " + e.what());
  }
  return out;
}

}  // namespace memoria
