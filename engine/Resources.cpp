/*
 * Finds resources under the root folders and turns them into shared sprites, sounds and texts.
 * LoadSprite, LoadAudio and LoadText follow one route: look in the cache, let Resolve pick a file,
 * have the backend or ReadWholeFile load it, then store the result under the requested path.
 * Failures are not cached, so a later request searches the disk again, while reported_ keeps
 * repeated misses out of the log. A cached path keeps its first result even if roots are added
 * afterwards.
 */
#include "engine/Resources.h"

#include <algorithm>
#include <cctype>

#include "engine/AtomicFile.h"
#include "engine/Log.h"

namespace memoria {
namespace {

// Order matters: within one root, "a.png" is taken before "a.jpg" when a path without extension
// fits both.
constexpr std::initializer_list<const char*> kPictureExtensions = {".png", ".jpg", ".bmp"};
constexpr std::initializer_list<const char*> kSoundExtensions = {".wav", ".ogg"};
constexpr std::initializer_list<const char*> kTextExtensions = {".json", ".txt"};

// "card10" after "card9": compare runs of digits by value.
bool NaturalLess(const std::string& a, const std::string& b) {
  // i and j move separately because equal numbers may differ in length: "card007" and "card7" both
  // read as 7.
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // isdigit is undefined for negative values, which a plain char can hold for accented letters,
    // hence the casts.
    if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      // At most 18 digits are converted, so the value stays below 10^18 and stoull cannot throw
      // for overflow.
      const auto na = std::stoull(a.substr(i, std::min<std::size_t>(ei - i, 18)));
      const auto nb = std::stoull(b.substr(j, std::min<std::size_t>(ej - j, 18)));
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // One name ran out first, so the one with less left sorts first: "card" (0 left) comes before
  // "card1" (1 left).
  return a.size() - i < b.size() - j;
}

bool SafeRelative(const std::string& path) {
  // Resource paths come from our own data, but a downloaded list must not reach outside the roots.
  const std::filesystem::path p(path);
  if (p.is_absolute()) return false;
  // Compares whole path components, so "a/../b" is refused while a name such as "..a" passes.
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}

}  // namespace

void Resources::ReportMissing(const char* kind, const std::string& path, std::initializer_list<const char*> extensions) {
  // Once per path: a picture asked for on every scene load would otherwise fill the log.
  if (!reported_.insert(std::string(kind) + ":" + path).second) return;
  // Builds one entry per root, for example "data/Sounds/Beep{.wav,.ogg}", so the log shows each
  // place that was tried.
  std::string where;
  for (const auto& root : roots_) {
    where += where.empty() ? "" : ", ";
    where += (root / path).string() + "{";
    for (const char* ext : extensions) where += std::string(ext) + (ext == *(extensions.end() - 1) ? "" : ",");
    where += "}";
  }
  log_.Errorf("Recurso no encontrado: {} '{}' (buscado en {})", kind, path, where.empty() ? "ninguna carpeta" : where);
}

std::optional<std::filesystem::path> Resources::Resolve(const std::string& path,
                                                        std::initializer_list<const char*> extensions) const {
  // An empty path would join to the root folder itself, so it is turned away along with absolute
  // and ".." paths.
  if (path.empty() || !SafeRelative(path)) return std::nullopt;
  // The error_code overloads make an unreadable folder count as "not there" instead of throwing.
  std::error_code ec;
  for (const auto& root : roots_) {
    const std::filesystem::path base = root / path;
    // A path that already names its file is taken as it is, before any extension is tried.
    if (base.has_extension() && std::filesystem::is_regular_file(base, ec)) return base;
    for (const char* ext : extensions) {
      std::filesystem::path candidate = base;
      // Appends instead of replacing, so a dot in the name survives: "v1.2" becomes "v1.2.json",
      // not "v1.json".
      candidate += ext;
      if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
  }
  return std::nullopt;
}

SpritePtr Resources::LoadSpriteFile(const std::filesystem::path& file) {
  // The "file:" prefix keeps full file names apart from resource paths, which share the sprites_
  // map.
  const std::string key = "file:" + file.string();
  if (auto it = sprites_.find(key); it != sprites_.end()) return it->second;
  const auto info = backend_.LoadTexture(file);
  if (!info) {
    if (reported_.insert(key).second) log_.Errorf("No se pudo cargar la imagen {}", file.string());
    return nullptr;
  }
  // The 100 is pixelsPerUnit: a picture 200 pixels wide is 2 units wide in the world.
  auto sprite = std::make_shared<Sprite>(Sprite{file.stem().string(), info->id, info->width, info->height, 100});
  sprites_[key] = sprite;
  return sprite;
}

SpritePtr Resources::LoadSprite(const std::string& path) {
  if (auto it = sprites_.find(path); it != sprites_.end()) return it->second;
  const auto file = Resolve(path, kPictureExtensions);
  if (!file) {
    ReportMissing("imagen", path, kPictureExtensions);
    return nullptr;
  }
  auto sprite = LoadSpriteFile(*file);
  // The same sprite is now cached twice, by file and by resource path, so the next request for
  // this path skips the disk search.
  if (sprite) sprites_[path] = sprite;
  return sprite;
}

AudioClipPtr Resources::LoadAudio(const std::string& path) {
  if (auto it = audio_.find(path); it != audio_.end()) return it->second;
  const auto file = Resolve(path, kSoundExtensions);
  if (!file) {
    ReportMissing("sonido", path, kSoundExtensions);
    return nullptr;
  }
  const auto info = backend_.LoadSound(*file);
  if (!info) {
    if (reported_.insert("file:" + file->string()).second) log_.Errorf("No se pudo cargar el sonido {}", file->string());
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>(AudioClip{file->stem().string(), info->id, info->length});
  audio_[path] = clip;
  return clip;
}

TextAssetPtr Resources::LoadText(const std::string& path) {
  if (auto it = texts_.find(path); it != texts_.end()) return it->second;
  const auto file = Resolve(path, kTextExtensions);
  if (!file) {
    ReportMissing("texto", path, kTextExtensions);
    return nullptr;
  }
  auto bytes = ReadWholeFile(*file);
  if (!bytes) {
    log_.Errorf("No se pudo leer {}", file->string());
    return nullptr;
  }
  auto text = std::make_shared<TextAsset>(TextAsset{file->stem().string(), std::move(*bytes)});
  texts_[path] = text;
  return text;
}

std::vector<SpritePtr> Resources::LoadAllSprites(const std::string& folder) {
  std::vector<SpritePtr> out;
  if (!SafeRelative(folder)) return out;
  std::error_code ec;
  // The first root that has the folder supplies the whole list, even an empty one; folders of the
  // same name in later roots are not merged in.
  for (const auto& root : roots_) {
    const auto dir = root / folder;
    if (!std::filesystem::is_directory(dir, ec)) continue;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      if (!entry.is_regular_file()) continue;
      const auto ext = entry.path().extension().string();
      if (std::find_if(kPictureExtensions.begin(), kPictureExtensions.end(), [&](const char* e) { return ext == e; }) !=
          kPictureExtensions.end())
        names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    // Earlier roots lack this folder, so LoadSprite finds each name in this same root and caches
    // it under its usual path. Pictures that fail to load are left out, so the list can be shorter
    // than the folder.
    for (const auto& name : names)
      if (auto sprite = LoadSprite(folder + "/" + name)) out.push_back(sprite);
    return out;
  }
  log_.Errorf("Recurso no encontrado: carpeta '{}'", folder);
  return out;
}

bool Resources::Preload(const std::string& path) {
  if (Resolve(path, kPictureExtensions)) return LoadSprite(path) != nullptr;
  if (Resolve(path, kSoundExtensions)) return LoadAudio(path) != nullptr;
  if (Resolve(path, kTextExtensions)) return LoadText(path) != nullptr;
  if (prefabs_.contains(path)) return true;
  log_.Errorf("Recurso no encontrado: '{}'", path);
  return false;
}

// The pointer leads into prefabs_, whose map nodes stay put when other templates are registered.
const Prefab* Resources::FindPrefab(const std::string& path) const {
  auto it = prefabs_.find(path);
  if (it == prefabs_.end()) {
    log_.Errorf("Recurso no encontrado: plantilla '{}'", path);
    return nullptr;
  }
  return &it->second;
}

}  // namespace memoria
