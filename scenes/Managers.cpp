#include "scenes/Managers.h"

#include "board/AchievementRecord.h"
#include "board/BoardPrefabs.h"
#include "data/AchievementIds.h"
#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "menus/MenuHooks.h"
#include "services/AdsControl.h"
#include "services/ContentManager.h"
#include "services/FirebaseManager.h"
#include "services/SoundManager.h"
#include "stats/Statistics.h"

namespace memoria::scenes {
namespace {

// The board asks the saved data which achievements are already unlocked.
class SavedAchievements : public IAchievementRecord {
 public:
  explicit SavedAchievements(Engine& engine) : engine_(engine) {}
  std::string IdLogro(const std::string& clave) const override { return Logros::Id(clave); }
  bool LogroDesbloqueado(const std::string& id) const override {
    return GlobalDataManager::Instance(engine_).LogroDesbloqueado(id);
  }
  void DesbloquearLogro(const std::string& id) override { GlobalDataManager::Instance(engine_).DesbloquearLogro(id); }

 private:
  Engine& engine_;
};

struct Installed {
  bool done = false;
};

// The no-connection panel's retry runs the catalog's pending downloads: a run already under
// way (the start-up's) is joined, not doubled, since the catalog itself joins a second call.
void ConnectDownloadHooks(Engine& engine) {
  MenuHooks& hooks = MenuHooksOf(engine);
  if (!hooks.downloading)
    hooks.downloading = [&engine] { return ContentManager::Instance(engine).Descargando(); };
  if (!hooks.downloadPending)
    hooks.downloadPending = [&engine](std::function<void()> done) {
      ContentManager& catalog = ContentManager::Instance(engine);
      catalog.StartCoroutine([](Ref<ContentManager> self, std::function<void()> ended) -> Routine {
        if (self) co_await self->DescargaDecksPendientes();
        if (ended) ended();
      }(&catalog, std::move(done)));
    };
}

}  // namespace

void EnsureManagers(Engine& engine) {
  FirebaseManager::Instance(engine);
  GlobalDataManager::Instance(engine);
  ContentManager::Instance(engine);
  SoundManager::Instance(engine);
  AdsControl::Instance(engine);
  auto& installed = engine.Service<Installed>();
  if (installed.done) return;
  installed.done = true;
  // Read at start, not when first shown: a damaged file is told with the others, and a killed
  // save's leftovers go with theirs.
  stats::Statistics::Instance(engine).record();
  SetAchievementRecord(engine, std::make_shared<SavedAchievements>(engine));
  ConnectDownloadHooks(engine);
  if (!engine.resources().HasPrefab("Prefabs/Tablero")) RegisterBoardPrefabs(engine.resources());
}

void AddMenuMusic(Engine& engine) {
  // A copy arriving with a later scene removes itself; the first keeps playing.
  engine.CreateObject("MusicaMenu")->AddComponent<MusicaMenu>();
}

}  // namespace memoria::scenes
