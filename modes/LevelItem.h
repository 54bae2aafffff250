#pragma once
// One level of the ladder or one quick-game size, and the lists they come in
// ("Niveles/LevelList", "Niveles/JuegoRapidoList").
#include <optional>
#include <string>
#include <vector>

#include "engine/JsonRecord.h"

namespace memoria {

class Engine;

struct LevelItem {
  std::string levelName = "New level";
  int levelNumber = 1;
  int filas = 0;
  int columnas = 0;
  std::string tema;
  std::string levelIcon;
  int puntos1Estrella = 0;
  int puntos2Estrella = 0;
  int puntos3Estrella = 0;
  int MinTiempo = 0;
  int MaxTiempo = 0;
  int puntosTiempo = 0;
  float RotGrados = 0;
  float RotSegundos = 0;
  float SwapTiempo = 0;
  int SwapCantidad = 0;
  std::vector<int> tableroDef;  // empty: a random deal

  // Why this entry cannot be played, or empty when it can.
  std::string Problem() const;
};
MEMORIA_JSON_RECORD(LevelItem, levelName, levelNumber, filas, columnas, tema, levelIcon, puntos1Estrella,
                    puntos2Estrella, puntos3Estrella, MinTiempo, MaxTiempo, puntosTiempo, RotGrados, RotSegundos,
                    SwapTiempo, SwapCantidad, tableroDef)

struct LevelItemList {
  std::vector<LevelItem> levelList;
  int NivelActual = 0;

  static constexpr const char* kLadder = "Niveles/LevelList";
  static constexpr const char* kQuickGame = "Niveles/JuegoRapidoList";

  // Parses a list; nullopt with the reason in `error` for text that is not a list.
  static std::optional<LevelItemList> Parse(const std::string& json, std::string* error);
  // Loads a list from the resources; nullopt (logged) when it is missing or malformed.
  static std::optional<LevelItemList> Load(Engine& engine, const std::string& path);
};
MEMORIA_JSON_RECORD(LevelItemList, levelList, NivelActual)

}  // namespace memoria
