#pragma once
// The first scene's sequence: brings the hosted services up, waits for the saved data, starts
// the game-services client, sets the language, prepares rewarded videos and the deck catalog,
// offers an update when a newer version is published, and loads the main menu behind a
// progress bar.
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace memoria {

class Image;
class Text;

// Two to four dot-separated non-negative integers: major, minor, build, revision.
struct AppVersion {
  std::vector<int> parts;
  // A missing part counts lower than any present one (1.2 is older than 1.2.0).
  friend bool operator<(const AppVersion& a, const AppVersion& b) { return Compare(a, b) < 0; }
  friend bool operator==(const AppVersion& a, const AppVersion& b) { return a.parts == b.parts; }
  static int Compare(const AppVersion& a, const AppVersion& b);
  std::string ToString() const;
  // Throws std::invalid_argument naming what is wrong.
  static AppVersion Parse(const std::string& text);
};

class SplashScreen : public Component {
 public:
  static constexpr const char* kMenuScene = "Menu";
  static constexpr const char* VERSION_UPDATE_STRING = "version_android";
  static constexpr int kFrameRate = 30;
  // Longest wait for the services at step 1 and for the sign-in at step 6, in seconds.
  static constexpr double kEsperaServicios = 10;
  static constexpr double kPaso = 0.3;

  // --- provided by the scene ---
  Ref<Image> progress;       // filled image: the bar, 0 to 100
  Ref<Text> progressText;    // optional: what the sequence is doing
  Ref<GameObject> UpdateUI;  // the update offer, with buttons bound to UpdateLater and UpdateNow

  float Progress() const { return progress_; }
  bool _gameInitialized = false;
  bool _versionChecked = false;
  bool _IniciarJuego = false;
  // Game time at which the menu's load was started (tests and the start-up benchmark).
  double menuLoadStartedAt = -1;

  void Awake() override;
  void Start() override;
  void Update() override;

  // True when an update offer is due.
  bool UpdateVersion();
  void UpdateLater();
  void UpdateNow();

 private:
  Routine Inicializar();
  Routine CargarMenu();
  void SetProgress(float value);
  void SetIdioma();
  float progress_ = 0;
};

}  // namespace memoria
