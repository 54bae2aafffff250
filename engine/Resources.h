#pragma once
// Resources by path, as the game names them ("Temas/c_animales/0", "Sounds/BotonBeep",
// "Niveles/LevelList"): the extension is found by the loader. Loaded resources are cached.
// A missing path logs an error (once, with where it was looked for) and returns nothing.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Backend.h"

namespace memoria {

class Engine;
class GameObject;
class Logger;
class Transform;

struct Sprite {
  std::string name;
  TextureId texture = 0;
  int width = 0;   // pixels
  int height = 0;  // pixels
  float pixelsPerUnit = 100;
  float worldWidth() const { return static_cast<float>(width) / pixelsPerUnit; }
  float worldHeight() const { return static_cast<float>(height) / pixelsPerUnit; }
};

struct AudioClip {
  std::string name;
  SoundId sound = 0;
  float length = 0;  // seconds
};

struct TextAsset {
  std::string name;
  std::string text;
};

using SpritePtr = std::shared_ptr<const Sprite>;
using AudioClipPtr = std::shared_ptr<const AudioClip>;
using TextAssetPtr = std::shared_ptr<const TextAsset>;

// A template built in code: it creates its objects under `parent` and returns the root.
using Prefab = std::function<GameObject*(Engine&, Transform* parent)>;

class Resources {
 public:
  Resources(Backend& backend, Logger& log) : backend_(backend), log_(log) {}

  // Folders searched in order; the first that holds the path wins.
  void AddRoot(std::filesystem::path root) { roots_.push_back(std::move(root)); }
  const std::vector<std::filesystem::path>& roots() const { return roots_; }

  SpritePtr LoadSprite(const std::string& path);
  AudioClipPtr LoadAudio(const std::string& path);
  TextAssetPtr LoadText(const std::string& path);
  // Every picture directly in a folder, ordered by name with numbers in numeric order.
  std::vector<SpritePtr> LoadAllSprites(const std::string& folder);
  // A sprite loaded from any file on disk (downloaded content), cached by its full path.
  SpritePtr LoadSpriteFile(const std::filesystem::path& file);

  // Preloads a path of any kind into the cache; true when it was found.
  bool Preload(const std::string& path);

  void RegisterPrefab(const std::string& path, Prefab prefab) { prefabs_[path] = std::move(prefab); }
  const Prefab* FindPrefab(const std::string& path) const;
  bool HasPrefab(const std::string& path) const { return prefabs_.contains(path); }

  // Resolves a resource path to a file with one of the given extensions.
  std::optional<std::filesystem::path> Resolve(const std::string& path, std::initializer_list<const char*> extensions) const;

 private:
  void ReportMissing(const char* kind, const std::string& path, std::initializer_list<const char*> extensions);

  Backend& backend_;
  Logger& log_;
  std::vector<std::filesystem::path> roots_;
  std::map<std::string, SpritePtr> sprites_;
  std::map<std::string, AudioClipPtr> audio_;
  std::map<std::string, TextAssetPtr> texts_;
  std::map<std::string, Prefab> prefabs_;
  std::set<std::string> reported_;  // failures already in the log
};

}  // namespace memoria
