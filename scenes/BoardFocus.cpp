#include "scenes/BoardFocus.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "board/MemoryCard.h"
#include "board/TableroFichas.h"
#include "common/Accessibility.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/EventSystem.h"

namespace memoria {
namespace {

std::vector<MemoryCard*> Cards(const TableroFichas& board) {
  std::vector<MemoryCard*> out;
  for (int f = 0; f < board.CantidadFilas(); ++f)
    for (int c = 0; c < board.CantidadColumnas(); ++c)
      if (MemoryCard* card = board.Carta(f, c)) out.push_back(card);
  return out;
}

Vec2 ScreenOf(Engine& engine, const MemoryCard& card) {
  const Camera* camera = Camera::Main(engine);
  return camera ? camera->WorldToScreenPoint(card.transform().position()).xy() : card.transform().position().xy();
}

}  // namespace

void BoardFocus::Awake() {
  auto* marca = gameObject().AddComponent<SpriteRenderer>();
  // High contrast: a ring edged in black, with a pointer as well.
  const bool contraste = engine().prefs().GetInt(Accessibility::kAltoContraste, 0) == 1;
  marca->sprite = engine().resources().LoadSprite(contraste ? "Sprites/FocoCartaContraste" : "Sprites/FocoCarta");
  marca->sortingOrder = 500;
  marca->SetEnabled(false);
  marca_ = marca;
}

void BoardFocus::Update() {
  Engine& e = engine();
  TableroFichas* board = e.FindObjectOfType<TableroFichas>();
  const bool playing = board && board->Estado == enmEstadoTablero::Activo;
  if (!playing) {
    if (SpriteRenderer* m = marca_.get()) m->SetEnabled(false);
    return;
  }
  // While the board takes moves, the arrows and Enter are the board's.
  e.Service<EventSystem>().TakeArrowsNextFrame();
  const Input& input = e.input();
  // A finger or the mouse took over; the touch Enter gave last frame is the keyboard's own, and
  // the mark stays on the card it turned.
  for (const Touch& t : input.touches())
    if (t.phase == TouchPhase::Began && !tocoEnter_) visible_ = false;
  tocoEnter_ = false;
  const bool up = input.KeyPressed(Key::Up), down = input.KeyPressed(Key::Down);
  const bool left = input.KeyPressed(Key::Left), right = input.KeyPressed(Key::Right);
  const bool enter = input.KeyPressed(Key::Enter);
  // Tab goes to the buttons: one mark at a time.
  if (input.KeyPressed(Key::Tab) || input.KeyPressed(Key::BackTab)) visible_ = false;
  const std::vector<MemoryCard*> cards = Cards(*board);
  if (cards.empty()) return;
  if (up || down || left || right || enter) {
    e.Service<EventSystem>().HideFocus();
    MemoryCard* current = focused_.get();
    if (!current || std::find(cards.begin(), cards.end(), current) == cards.end() || !visible_) {
      // The first key shows the mark, on the card nearest the board's top-left.
      MemoryCard* first = cards.front();
      for (MemoryCard* c : cards) {
        const Vec2 a = ScreenOf(e, *c), b = ScreenOf(e, *first);
        if (a.y - a.x > b.y - b.x) first = c;
      }
      focused_ = first;
      visible_ = true;
    } else if (enter) {
      const Vec2 at = ScreenOf(e, *current);
      e.input().FeedDown(0, at);
      e.input().FeedUp(0, at);
      tocoEnter_ = true;
    } else {
      const Vec2 dir = up ? Vec2{0, 1} : down ? Vec2{0, -1} : left ? Vec2{-1, 0} : Vec2{1, 0};
      const Vec2 from = ScreenOf(e, *current);
      MemoryCard* best = nullptr;
      float bestScore = 0;
      for (MemoryCard* c : cards) {
        if (c == current) continue;
        const Vec2 d = ScreenOf(e, *c) - from;
        const float along = d.x * dir.x + d.y * dir.y;
        if (along <= 1) continue;
        const float score = along + 2 * std::abs(d.x * dir.y - d.y * dir.x);
        if (!best || score < bestScore) {
          best = c;
          bestScore = score;
        }
      }
      if (best) focused_ = best;
    }
  }
  Place();
}

void BoardFocus::Place() {
  SpriteRenderer* marca = marca_.get();
  MemoryCard* card = focused_.get();
  if (!marca) return;
  marca->SetEnabled(visible_ && card);
  if (!visible_ || !card || !marca->sprite) return;
  const SpriteRenderer* render = card->render.get();
  const Vec3 scale = card->transform().lossyScale();
  float w = 1, h = 1;
  if (render && render->sprite) {
    // As drawn; the height's scale, since a flip narrows only the width for a moment.
    const float drawn = std::abs(render->visualScale.y);
    w = render->sprite->worldWidth() * std::abs(scale.x) * drawn;
    h = render->sprite->worldHeight() * std::abs(scale.y) * drawn;
  }
  const Vec3 p = card->transform().position();
  transform().SetPosition({p.x, p.y, p.z - 1});
  transform().SetRotation(card->transform().rotation());
  const float side = std::max(w, h) * 1.14f;
  transform().SetLocalScale({side / marca->sprite->worldWidth(), side / marca->sprite->worldHeight(), 1});
}

}  // namespace memoria
