#include "ui/AvisoDatos.h"

#include <algorithm>
#include <optional>

#include "engine/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "ui/Kit.h"

namespace memoria::ui {
namespace {
// Above the scene's canvases and the video overlay.
constexpr int kSortingOrder = 200;
}  // namespace

const char* AvisoDatos::Key(SaveFaults::Kind kind) {
  return kind == SaveFaults::Kind::SaveFailed ? "Aviso.GuardadoFallido" : "Aviso.ArchivoDanado";
}

namespace {
// The notice on screen, kept by the world across scenes: one cut short by a scene change (the
// splash gives way to the menu within a second) is shown again in full by the next scene's.
struct NoticeShown {
  std::optional<SaveFaults::Kind> kind;
};
}  // namespace

void AvisoDatos::NextDue(Due& due) const {
  if (left_ <= 0) return;  // a new fault wakes the loop itself
  // Still until its fade begins.
  due.AtReal(engine().time().realtimeSinceStartup() + std::max(0.0f, left_ - kFade));
}

void AvisoDatos::Update() {
  NoticeShown& shown = engine().Service<NoticeShown>();
  if (left_ <= 0) {
    if (!box || !label || holdForNextScene) return;
    const auto kind = shown.kind ? shown.kind : engine().saveFaults().TakeNotice();
    if (!kind) return;
    shown.kind = kind;
    const char* key = Key(*kind);
    label->text = texts ? texts(key) : key;
    box->SetActive(true);
    left_ = kSeconds;
    Fade(1);
    return;
  }
  left_ -= engine().time().unscaledDeltaTime();
  if (left_ <= 0) {
    shown.kind.reset();
    if (box) box->SetActive(false);
    return;
  }
  Fade(std::min(1.0f, left_ / kFade));
}

void AvisoDatos::Fade(float alpha) {
  // Scaled by the background's own alpha, so the fade starts from its normal look.
  if (background) background->color.a = kNoticeBackground.a * alpha;
  if (label) label->color.a = alpha;
}

AvisoDatos* BuildAvisoDatos(Engine& engine, std::function<std::string(const std::string&)> texts) {
  Kit kit(engine);
  GameObject* root = engine.CreateObject("AvisoDatosCanvas");
  root->AddComponent<RectTransform>();
  root->AddComponent<Canvas>()->sortingOrder = kSortingOrder;
  // Low on the screen, clear of the header and of the board's middle, inside the safe margin.
  Image* box = kit.Box(root->transform(), "AvisoDatos", At(kBottom, {kCanvasWidth - 2 * kMargin, 150}, {0, kMargin + 40}),
                       kNoticeBackground, 48);
  box->raycastTarget = false;
  Text* label = kit.Label(box->transform(), "Texto", "", {kTextSmall, false, kTextOnBackground}, Fill(36, 0, 36, 0));
  // Just the box is hidden; the component goes on the root, which stays active.
  box->gameObject().SetActive(false);

  auto* notice = root->AddComponent<AvisoDatos>();
  notice->texts = std::move(texts);
  notice->box = &box->gameObject();
  notice->background = box;
  notice->label = label;
  return notice;
}

}  // namespace memoria::ui
