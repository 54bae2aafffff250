/*
 * Runs one video's countdown and reports once how it ended. ShowVideoOverlay builds the canvas,
 * then hands the component its VideoShow and the two widgets it updates. From then on Update takes
 * real time off restante and redraws the number and the bar. Reaching zero, the button and the
 * back key all end in Terminar, which calls the finished callback and destroys the whole overlay
 * object.
 */
#include "scenes/VideoOverlay.h"

#include <cmath>

#include "engine/Engine.h"
#include "engine/PanelStack.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "scenes/GameSceneParts.h"
#include "ui/Kit.h"

namespace memoria::scenes {
namespace {

// The countdown's text with its number; without a place for it (a missing text), the number alone.
std::string WithSeconds(std::string text, const std::string& seconds) {
  // "{0}" is three characters long, hence the 3 in the replace: "Quedan {0} s" with "7" becomes
  // "Quedan 7 s".
  const auto at = text.find("{0}");
  if (at == std::string::npos) return seconds + " s";
  return text.replace(at, 3, seconds);
}

}  // namespace

// Copies the length out of show, so show has to be filled in before Start runs.
void VideoOverlay::Start() { restante = show.seconds; }

void VideoOverlay::Update() {
  if (terminado_) return;
  restante -= engine().time().unscaledDeltaTime();
  if (restante <= 0) return Terminar(true);
  const ui::Kit kit = ScreenKit(engine());
  // Rounded up, so 0.2 s left still reads 1 and the number does not reach 0 while the overlay is
  // up.
  if (Text* t = cuenta.get())
    t->text = WithSeconds(kit.T("Video.Quedan"), std::to_string(static_cast<int>(std::ceil(restante))));
  if (GameObject* b = barra.get()) {
    if (auto* rect = b->GetComponent<RectTransform>()) {
      // The share still to play: 3 s left of 12 gives 0.25, so the bar covers the left quarter of
      // its track. A length of zero would divide by zero, hence the test.
      const float left = show.seconds > 0 ? static_cast<float>(restante / show.seconds) : 0;
      rect->anchorMin = {0, 0};
      rect->anchorMax = {std::clamp(left, 0.0f, 1.0f), 1};
      // With no size or offset of its own, the bar's rectangle is exactly what its anchors span.
      rect->sizeDelta = {0, 0};
      rect->anchoredPosition = {0, 0};
    }
  }
}

void VideoOverlay::NextDue(Due& due) const {
  if (terminado_) return;
  // Its bar shrinks every frame; the end is due in any case.
  due.AtReal(engine().time().realtimeSinceStartup() + std::max(0.0, static_cast<double>(restante)));
}

void VideoOverlay::Cerrar() { Terminar(false); }

void VideoOverlay::Terminar(bool watched) {
  if (terminado_) return;
  // Set before the callback, so a callback that leads back here cannot report the video a second
  // time.
  terminado_ = true;
  if (show.finished) show.finished(watched);
  engine().Destroy(&gameObject());
}

void ShowVideoOverlay(Engine& engine, VideoShow show) {
  const ui::Kit kit = ScreenKit(engine);
  GameObject* root = engine.CreateObject(VideoOverlay::kObjectName);
  root->AddComponent<RectTransform>();
  root->AddComponent<Canvas>()->sortingOrder = 100;
  // The overlay outlives a scene change, so the countdown goes on and finished still gets its
  // call.
  engine.DontDestroyOnLoad(root);
  Transform& t = root->transform();
  // Opaque and full-screen: nothing of the game can be touched while it shows.
  kit.Box(t, "Fondo", ui::Fill(-400, -400, -400, -400), ui::kVideoBackdrop);
  kit.Label(t, "Anuncio", kit.T("Video.Anuncio"), {ui::kTextTitle, true, ui::kTextOnBackground},
            ui::At({0.5f, 0.62f}, {1000, 140}));
  kit.Picture(t, "Pantalla", "Sprites/IconoJugar", ui::At({0.5f, 0.47f}, {260, 260}), ui::kAmber);
  Text* cuenta = kit.Label(t, "Cuenta", "", {ui::kTextFigure, true, ui::kTextOnBackground}, ui::At({0.5f, 0.33f}, {1000, 100}));
  Transform& pista = kit.Box(t, "Progreso", ui::At({0.5f, 0.27f}, {720, 24}), ui::kBarTrack, 12)->transform();
  Image* barra = kit.Box(pista, "Restante", ui::Fill(), ui::kAmber, 12);
  auto* overlay = root->AddComponent<VideoOverlay>();
  overlay->show = std::move(show);
  overlay->cuenta = cuenta;
  overlay->barra = &barra->gameObject();
  // Over every panel of every scene: the back key closes the video first.
  AsPanel(*root, 1000, [closing = Ref<VideoOverlay>(overlay)] {
    if (closing) closing->Cerrar();
  });
  kit.Pill(t, "btnCerrarVideo", kit.T("Video.Cerrar"), ui::kPillSecondary,
           ui::At({1, 1}, {300, ui::kButtonHeight}, {-ui::kMargin, -ui::kMargin}), ui::Calls(overlay, &VideoOverlay::Cerrar));
}

}  // namespace memoria::scenes
