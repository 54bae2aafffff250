#pragma once
// The online-win reward ladder, a JSON asset ("Datos/RewardList").
#include <optional>
#include <string>
#include <vector>

#include "common/Enums.h"

namespace memoria {

struct RewardItem {
  int CantWin = 0;  // wins needed, counted from the previous reward
  enmRewardType TipoRecompensa = enmRewardType::Deck;
  std::string Imagen;  // picture path
  std::string sKey;    // deck key, for decks
  int iKey = 0;        // character index, for characters
};

struct RewardList {
  std::vector<RewardItem> rewardList;
  // nullopt with a reason when the text is not a valid ladder.
  static std::optional<RewardList> Parse(const std::string& json, std::string* error = nullptr);
};

}  // namespace memoria
