#pragma once
// The text-to-text map carried into the next scene ("nivel", "t_juego", "tema"). One per world.
#include <map>
#include <optional>
#include <string>

namespace memoria {

class Engine;

class SceneParam {
 public:
  using Map = std::map<std::string, std::string>;

  // Keys and values the game uses.
  static constexpr const char* kNivel = "nivel";
  static constexpr const char* kTipoJuego = "t_juego";
  static constexpr const char* kTema = "tema";
  static constexpr const char* kNormal = "normal";
  static constexpr const char* kRapido = "rapido";
  static constexpr const char* kVs = "vs";

  // The caller's map becomes the current map.
  static void LoadScene(Engine& engine, const std::string& scene, Map parameters);
  // A new map holding only this entry.
  static void LoadScene(Engine& engine, const std::string& scene, const std::string& key, const std::string& value);
  // Clears the map.
  static void LoadScene(Engine& engine, const std::string& scene);
  // Empty text when the map or the key is missing.
  static std::string Get(Engine& engine, const std::string& key);
  // Creates the map when missing; adds or replaces the entry.
  static void Set(Engine& engine, const std::string& key, const std::string& value);
  static bool HasMap(Engine& engine);

  // The per-world storage behind the static calls.
  struct Storage {
    std::optional<Map> current;
  };
};

}  // namespace memoria
