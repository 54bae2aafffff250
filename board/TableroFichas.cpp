/*
 * Draws a board of cards and applies touches, replayed moves and timed modifiers to it, while
 * modelo_ holds the rules. A touch goes from Update through checkTouch to TouchCard, which asks
 * the model first, then turns the card, plays sounds and fires events. A miss is undone later by a
 * timer, and a second one passes the turn when there are several players. initTablero must run
 * before play, since it fills both modelo_ and cardBoard. The two share column and row indices,
 * and a null entry in cardBoard means there is no card object to draw.
 */
#include "board/TableroFichas.h"

#include <algorithm>

#include "board/AchievementRecord.h"
#include "board/Bonus.h"
#include "board/Deal.h"
#include "board/MemoryCard.h"
#include "board/PopupCombo.h"
#include "engine/Audio.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/Physics2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "platform/services/Services.h"

namespace memoria {

void TableroFichas::Awake() {
  audio_ = gameObject().GetComponent<AudioSource>();
  if (!audio_) audio_ = gameObject().AddComponent<AudioSource>();
}

void TableroFichas::Start() { BuscarEscena(); }

// Fills only the references that are still empty, so SetText can call it again and pick up a
// canvas that was not there at Start.
void TableroFichas::BuscarEscena() {
  if (!canvas_) canvas_ = engine().Find("MainCanvas");
  if (!popupTemplate_)
    if (const Prefab* p = engine().resources().FindPrefab(popupTemplatePath)) popupTemplate_ = *p;
  if (!camera_) camera_ = Camera::Main(engine());
}

Camera* TableroFichas::camara() {
  if (!camera_) camera_ = Camera::Main(engine());
  return camera_.get();
}

// A source set before the first draw is kept; otherwise the world's own is wrapped once and
// reused.
IRandomSource& TableroFichas::azar() {
  if (!random) random = std::make_shared<EngineRandomSource>(engine().random());
  return *random;
}

// --- building ---

CodeGrid TableroFichas::GenerarTablero(int filas, int columnas) { return memoria::GenerarTablero(filas, columnas, azar(), MotivosDisponibles); }

CodeGrid TableroFichas::CargaFichasRandom(const std::vector<int>& plantilla, int filas, int columnas) {
  return memoria::CargaFichasRandom(plantilla, filas, columnas, azar(), MotivosDisponibles);
}

void TableroFichas::initTablero(int filas, int columnas) { initTablero(filas, columnas, GenerarTablero(filas, columnas)); }

// The order matters: the model starts before SetTiles, which reads its codes, and tamanioFicha is
// set before the cards are placed, because DrawnPosition uses it.
void TableroFichas::initTablero(int filas, int columnas, const CodeGrid& tablero) {
  for (int x = 0; x < cardBoard.columnas(); ++x)
    for (int y = 0; y < cardBoard.filas(); ++y)
      if (MemoryCard* old = cardBoard(x, y).get()) engine().Destroy(&old->gameObject());

  // Cells the given grid does not cover hold no card.
  CodeGrid codigos(std::max(columnas, 0), std::max(filas, 0), -1);
  for (int x = 0; x < codigos.columnas(); ++x)
    for (int y = 0; y < codigos.filas(); ++y) codigos(x, y) = tablero.Get(x, y, -1);
  modelo_.Iniciar(codigos, Jugadores);
  tamanioFicha = cardTemplate.anchoCara;

  SetTiles();
  setEscalaPos();

  Estado = enmEstadoTablero::Activo;
  paresEncontrados.clear();
}

void TableroFichas::SetTiles() {
  SpritePtr back;
  // One back is drawn for the whole board. The draw comes after the deal from the same source, so
  // moving it would change what a seed replays.
  if (!BackImage.empty()) back = BackImage[static_cast<std::size_t>(azar().Range(0, static_cast<int>(BackImage.size()) - 1))];
  const CodeGrid& codigos = modelo_.codigos();
  cardBoard = Grid<Ref<MemoryCard>>(codigos.columnas(), codigos.filas());
  for (int x = 0; x < codigos.columnas(); ++x)
    for (int y = 0; y < codigos.filas(); ++y)
      if (codigos(x, y) >= 0) cardBoard(x, y) = CreaCarta(x, y, codigos(x, y), back);
}

// Returns null, after logging, when the template gives no MemoryCard. The cell then has a code in
// the model but no object, which is why callers check for null.
MemoryCard* TableroFichas::CreaCarta(int x, int y, int codigo, const SpritePtr& back) {
  GameObject* go = cardTemplate.prefab ? engine().Instantiate(cardTemplate.prefab, nullptr) : nullptr;
  MemoryCard* card = go ? go->GetComponent<MemoryCard>() : nullptr;
  if (!card) {
    engine().log().Errorf("TableroFichas - la plantilla de carta no tiene MemoryCard");
    if (go) engine().Destroy(go);
    return nullptr;
  }
  go->SetName(fmt::format("Carta_{}_{}", x, y));
  go->transform().SetPosition(DrawnPosition(x, y));
  // A code past the end of CardImages gives a card without a face picture instead of an
  // out-of-range read.
  const bool conImagen = codigo >= 0 && codigo < static_cast<int>(CardImages.size());
  card->SetCard(conImagen ? CardImages[static_cast<std::size_t>(codigo)] : nullptr, back, MostrarCartaNoGirada);
  card->codigo = codigo;
  // x is the column and y the row; TouchCard passes these two back to the model to name the cell.
  card->fila = y;
  card->columna = x;
  go->transform().SetParent(&transform(), true);
  return card;
}

// Local centre of a cell, with cell (0, 0) at the origin. With a face of 1 and a gap of 0.1,
// column 2, row 1 lies at (2.2, 1.1); drawn turned on a board of 4 rows it lies at (2.2, 2.2).
Vec3 TableroFichas::DrawnPosition(int columna, int fila) const {
  const float paso = tamanioFicha + EspacioCartas;
  // Turned counter-clockwise: the model's columns run up the screen, its top row is at the left.
  if (drawnTurned) return {static_cast<float>(CantidadFilas() - 1 - fila) * paso, static_cast<float>(columna) * paso, 0};
  return {static_cast<float>(columna) * paso, static_cast<float>(fila) * paso, 0};
}

// Switches between the upright and the quarter-turned layout by moving the existing cards, so a
// running swap goes on. The early return keeps a repeated call from turning them twice.
void TableroFichas::TurnDrawing(bool girado) {
  if (girado == drawnTurned) return;
  const float paso = tamanioFicha + EspacioCartas;
  const float alto = static_cast<float>(CantidadFilas() - 1) * paso;
  // The same quarter turn as DrawnPosition, on a place wherever it is: a card between two
  // places of a swap, or where a swap sends it.
  auto girar = [&](Vec2 p) -> Vec2 { return girado ? Vec2{alto - p.y, p.x} : Vec2{p.y, alto - p.x}; };
  auto medio = [&](bool g) {
    const float cols = static_cast<float>(CantidadColumnas() - 1) * paso, rows = alto;
    return g ? Vec2{rows / 2, cols / 2} : Vec2{cols / 2, rows / 2};
  };
  // Swap destinations are world positions, so they are made local here, before the board moves,
  // and turned back into world positions at the end with the new transform.
  std::vector<Vec2> destinos;
  for (const Vec3& p : swapPosOriginal) destinos.push_back(girar(transform().InverseTransformPoint(p).xy()));
  for (int x = 0; x < cardBoard.columnas(); ++x)
    for (int y = 0; y < cardBoard.filas(); ++y)
      if (MemoryCard* card = cardBoard(x, y).get()) {
        const Vec3 p = card->transform().localPosition();
        const Vec2 q = girar(p.xy());
        card->transform().SetLocalPosition({q.x, q.y, p.z});
      }
  // The grid's centre stays where it was drawn: the board moves by the centre's shift, turned
  // and scaled as the board is.
  const Vec2 antes = medio(drawnTurned), ahora = medio(girado);
  const Vec3 s = transform().localScale();
  const Affine2D giro = Affine2D::Rotation(transform().localRotation());
  const Vec2 corrimiento = giro.ApplyVector({(antes.x - ahora.x) * s.x, (antes.y - ahora.y) * s.y});
  const Vec3 pos = transform().localPosition();
  transform().SetLocalPosition({pos.x + corrimiento.x, pos.y + corrimiento.y, pos.z});
  drawnTurned = girado;
  for (std::size_t i = 0; i < destinos.size(); ++i) {
    const float z = swapPosOriginal[i].z;
    const Vec3 w = transform().TransformPoint({destinos[i].x, destinos[i].y, 0});
    swapPosOriginal[i] = {w.x, w.y, z};
  }
}

// Stretches the grid to fill the container as the camera sees it. Width and height are scaled
// separately, so the cards take on the container's proportions.
void TableroFichas::setEscalaPos() {
  RectTransform* contenedor = ContenedorTablero.get();
  Camera* cam = camara();
  if (!contenedor || !cam) {
    engine().log().Warning("TableroFichas - sin contenedor o sin cámara: el tablero no se ajusta");
    return;
  }
  const auto corners = contenedor->GetWorldCorners();
  const Vec3 bl = cam->ScreenToWorldPoint(corners[0]);
  const Vec3 tr = cam->ScreenToWorldPoint(corners[2]);
  centro = {(bl.x + tr.x) / 2, (bl.y + tr.y) / 2};
  const float cols = static_cast<float>(DrawnColumns()), rows = static_cast<float>(DrawnRows());
  // There is one gap fewer than there are cards: 4 columns of width 1 with gaps of 0.1 measure
  // 4.3.
  const float w = tamanioFicha * cols + EspacioCartas * (cols - 1);
  const float h = tamanioFicha * rows + EspacioCartas * (rows - 1);
  // A board without columns or rows ends here, before the divisions below.
  if (w <= 0 || h <= 0) return;
  const Vec3 escala{(tr.x - bl.x) / w, (tr.y - bl.y) / h, 1};
  transform().SetLocalScale(escala);
  const float z = transform().position().z;
  // The board's origin is the centre of its first card, hence the half face. With the left edge at
  // -4.3 and a scale of 2, a face of 1 puts it at -3.3.
  transform().SetPosition({bl.x + escala.x * tamanioFicha / 2, bl.y + escala.y * tamanioFicha / 2, z});
}

// --- every frame ---

void TableroFichas::Update() {
  if (Estado == enmEstadoTablero::Inactivo) return;
  const float dt = engine().time().deltaTime();
  // Swaps and the turn's clock go on while a miss is shown; just touches wait for the cards to go
  // back.
  if (swapCantidadCartas > 0) AnimarSwap(dt);
  modelo_.SumarTiempo(dt);
  if (modelo_.isTurning()) return;
  checkTouch();
}

void TableroFichas::checkTouch() {
  // Between the cards going back and the turn passing, a finger of the player who missed
  // would start the next player's move.
  if (IsInvoking(&TableroFichas::NextPlayer)) return;
  const Input& input = engine().input();
  if (input.touchCount() < 1) return;
  const Touch touch = input.GetTouch(0);
  if (touch.phase != TouchPhase::Began) return;
  Camera* cam = camara();
  if (!cam) return;
  const Vec3 world = cam->ScreenToWorldPoint({touch.position.x, touch.position.y, 0});
  const RaycastHit2D hit = Physics2D::Raycast(engine(), world.xy(), {0, 0});
  if (!hit) return;
  GameObject& tocado = hit.collider->gameObject();
  // The parent check leaves out cards that belong to another board in the same scene.
  if (!tocado.CompareTag(TAG_CARTA) || !tocado.transform().IsChildOf(transform())) return;
  if (MemoryCard* card = tocado.GetComponent<MemoryCard>()) TouchCard(card);
}

// --- moves: the model decides, the board shows ---

int TableroFichas::SeleccionarCarta(int fila, int columna, int /*nroCarta*/) {
  // A replayed move takes the same path as a touch, with the same events and timers, but not
  // checkTouch's wait for a pending turn change. The code is returned even if the card was not
  // accepted, and is -1 outside the grid.
  TouchCard(Carta(fila, columna));
  return modelo_.codigos().Get(columna, fila, -1);
}

// Shows what the model decides about a card. The model is asked before anything is drawn, so an
// ignored touch leaves no trace.
void TableroFichas::TouchCard(MemoryCard* card) {
  if (!card) return;
  const Seleccion seleccion = modelo_.Seleccionar(card->fila, card->columna);
  if (seleccion.tipo == TipoSeleccion::Ignorada) return;
  card->TurnCard();
  Sonar(AudioCarta);
  // Fired before Resolver, so listeners hear of the second card before the pair or miss it causes.
  CartaSeleccionada.Invoke(card->fila, card->columna, seleccion.nroCarta, card->codigo);
  if (seleccion.tipo == TipoSeleccion::Primera) return;

  const Jugada jugada = modelo_.Resolver();
  // Null if the first card's object has gone from the scene; the move still counts.
  MemoryCard* primera = Carta(jugada.primera.fila, jugada.primera.columna);
  if (jugada.tipo == TipoJugada::Par) {
    for (MemoryCard* c : {primera, card}) {
      if (!c) continue;
      c->matchFound = true;
      c->Saltar();
      if (QuitaParesEncontrados) paresEncontrados.push_back(c);
    }
    // The last pair gets neither pair sound nor bonus. Estado changes before FinTablero, so its
    // listeners find the board inactive, and ParEncontrado follows after it.
    if (jugada.completa) {
      Estado = enmEstadoTablero::Inactivo;
      FinTablero.Invoke();
    } else {
      Sonar(AudioEncuentraPareja);
      AplicarBonus(jugada.bonus);
    }
    if (QuitaParesEncontrados) Invoke(&TableroFichas::RemoveCards, TIEMPO_QUITAR);
    ParEncontrado.Invoke(jugada.jugador);
  } else if (jugada.tipo == TipoJugada::Fallo) {
    if (primera) primera->Sacudir();
    card->Sacudir();
    FinJugada.Invoke(jugada.jugador);
    // Two separate timers: the cards go back after tiempoError and the turn passes after
    // TIEMPO_CAMBIO_TURNO. checkTouch refuses touches while the second is pending.
    Invoke(&TableroFichas::DarVueltaCartasError, tiempoError);
    if (modelo_.jugadores() > 1) Invoke(&TableroFichas::NextPlayer, TIEMPO_CAMBIO_TURNO);
  }
}

// Handles just the popup, the sound and the achievements; the points are already in the model's
// counters.
void TableroFichas::AplicarBonus(const Bonus& bonus) {
  if (bonus.tipo == TipoBonus::Ninguno) return;
  Services& services = ServicesOf(engine());
  SetText(services.localization->Text(bonus.claveTexto) + bonus.sufijo);
  if (bonus.tipo == TipoBonus::Combo) {
    Sonar(audioCombo == 1 ? AudioCombo : AudioCombo2);
    // Alternates the two combo sounds, so successive combos do not sound alike.
    audioCombo = audioCombo == 1 ? 2 : 1;
  } else {
    Sonar(AudioLucky);
  }
  if (bonus.avanzaLuckyGuy)
    services.gameServices->Increment(AchievementRecordOf(engine()).IdLogro(LOGRO_LUCKY_GUY), 1, [](bool) {});
  if (bonus.comboStrike) ReportarLogroCompleto(LOGRO_COMBO_STRIKE);
  if (bonus.killerCombo) ReportarLogroCompleto(LOGRO_KILLER_COMBO);
}

// The achievement is recorded as unlocked only once the service confirms it, so after a failure
// the next occasion reports it again.
void TableroFichas::ReportarLogroCompleto(const char* clave) {
  IAchievementRecord& record = AchievementRecordOf(engine());
  const std::string id = record.IdLogro(clave);
  if (record.LogroDesbloqueado(id)) return;
  Engine& world = engine();
  // Captures the engine and the id rather than this, because the answer may come after the board
  // has been destroyed.
  ServicesOf(world).gameServices->ReportProgress(id, 100.0, [&world, id](bool ok) {
    if (ok) AchievementRecordOf(world).DesbloquearLogro(id);
  });
}

// Shows the bonus popup, or does nothing when the canvas or the template cannot be found.
void TableroFichas::SetText(const std::string& texto) {
  BuscarEscena();
  GameObject* canvas = canvas_.get();
  if (!canvas || !popupTemplate_) return;
  GameObject* popup = engine().Instantiate(popupTemplate_, &canvas->transform());
  if (!popup) return;
  auto* rect = popup->GetComponent<RectTransform>();
  const auto* lienzo = canvas->GetComponent<Canvas>();
  Camera* cam = camara();
  if (rect && lienzo && cam && lienzo->scaleFactor() > 0) {
    // Over the board's middle, wherever its area puts it on the screen.
    const Vec3 origen = cam->WorldToScreenPoint({centro.x, centro.y, 0});
    const Vec2 medio = lienzo->ScreenRect().Center();
    rect->anchorMin = rect->anchorMax = {0.5f, 0.5f};
    // Screen pixels become canvas units: 120 pixels right of the middle at a scale factor of 2 is
    // an offset of 60.
    rect->anchoredPosition = {(origen.x - medio.x) / lienzo->scaleFactor(), (origen.y - medio.y) / lienzo->scaleFactor()};
  }
  if (auto* combo = popup->GetComponent<PopupCombo>())
    if (Text* text = combo->popupText.get()) text->text = texto;
}

// TurnCard toggles, so the list must hold just the cards the model has turned; any other would end
// up showing the wrong side.
void TableroFichas::GirarCartas(const std::vector<Casilla>& casillas) {
  for (const Casilla& c : casillas)
    if (MemoryCard* card = Carta(c.fila, c.columna)) card->TurnCard();
}

void TableroFichas::DarVueltaCartasError() {
  ICrashReports& crash = *ServicesOf(engine()).crashReports;
  // A card object gone from the scene is reported as the record it was; the rules go on.
  const bool faltaPrimera = !primeraCarta(), faltaSegunda = !segundaCarta();
  GirarCartas(modelo_.TerminarFallo().giradas);
  if (faltaPrimera) crash.LogNonFatal("DarVueltaCartasError - primera carta es null");
  if (faltaSegunda) crash.LogNonFatal("DarVueltaCartasError - segunda carta es null");
}

void TableroFichas::NextPlayer() { InicioTurno.Invoke(modelo_.PasarTurno()); }

void TableroFichas::FinTiempoTurno() {
  const VueltaAtras vuelta = modelo_.FinTiempoTurno();
  // The miss has already queued its own timers, so passing the turn here as well would skip a
  // player.
  if (vuelta.ignorada) return;
  GirarCartas(vuelta.giradas);
  if (vuelta.turnoPasado) InicioTurno.Invoke(modelo_.jugadorActual());
}

// End check for use outside a move. Each call on a finished board fires FinTablero again.
bool TableroFichas::ControlaEstadoTablero() {
  if (!modelo_.ControlarFin()) return false;
  Estado = enmEstadoTablero::Inactivo;
  FinTablero.Invoke();
  return true;
}

void TableroFichas::RemoveCards() {
  // Empties the whole list, so a pair found while the timer was running goes too, and a later call
  // finds nothing left to do.
  while (!paresEncontrados.empty()) {
    if (MemoryCard* card = paresEncontrados.back().get()) engine().Destroy(&card->gameObject());
    paresEncontrados.pop_back();
  }
}

void TableroFichas::Sonar(const AudioClipPtr& clip) {
  if (AudioSource* source = audio_.get(); source && clip) source->PlayOneShot(clip);
}

// --- modifiers ---

void TableroFichas::GirarTablero(float grados) { transform().RotateAround({centro.x, centro.y, 0}, grados); }

void TableroFichas::RotarFichas(float grados) {
  // The model turns once by the full angle, when the drawn turn has ended; GirarTablero moves the
  // drawing alone.
  modelo_.Rotar(grados);
  isMoving = true;
  for (int x = 0; x < cardBoard.columnas(); ++x)
    for (int y = 0; y < cardBoard.filas(); ++y)
      if (MemoryCard* card = cardBoard(x, y).get()) card->Rotar(grados);
  // The flag is cleared by time, not by the cards finishing. They spin at 180 degrees per second,
  // so 90 degrees need 0.5 s.
  Invoke(&TableroFichas::setIsMovingOff, TIEMPO_GIRO_CARTAS);
}

void TableroFichas::setIsMovingOff() { isMoving = false; }

void TableroFichas::CambiarCartas(int CantCartas) {
  const std::vector<Casilla> ciclo = modelo_.CambiarCartas(CantCartas, azar());
  if (ciclo.empty()) return;  // an empty set would leave the board moving for ever
  // A swap still running is finished first, so no card is left between two places.
  TerminarSwap();
  swapCard.clear();
  swapPosOriginal.clear();
  for (const Casilla& c : ciclo) {
    MemoryCard* card = Carta(c.fila, c.columna);
    swapCard.push_back(card);
    // A card object gone from the scene still holds its place in the cycle: where it was laid.
    const Vec3 laid = DrawnPosition(c.columna, c.fila);
    // Each entry is where a card starts and where the one before it goes: for A, B, C, A goes to
    // B's place, B to C's and C to A's.
    swapPosOriginal.push_back(card ? card->transform().position() : transform().TransformPoint(laid));
  }
  swapCantidadCartas = static_cast<int>(ciclo.size());
  swapTime = 0;
  isMoving = true;
}

// Interpolates from the current position with a growing factor, so the motion is not linear: at
// 0.5 s a card covers half of what is left in that frame. TerminarSwap then sets the exact place.
void TableroFichas::AnimarSwap(float dt) {
  swapTime += dt;
  if (swapTime > TIEMPO_SWAP) {
    TerminarSwap();
    return;
  }
  const auto m = static_cast<std::size_t>(swapCantidadCartas);
  for (std::size_t i = 0; i < m && i < swapCard.size(); ++i) {
    MemoryCard* card = swapCard[i].get();
    if (!card) continue;
    const Vec3 destino = swapPosOriginal[(i + 1) % m];
    card->transform().SetPosition(Lerp(card->transform().position(), destino, Clamp01(swapTime)));
  }
}

// Does nothing when no swap is running, which a count of 0 marks.
void TableroFichas::TerminarSwap() {
  if (swapCantidadCartas <= 0) return;
  const auto m = static_cast<std::size_t>(swapCantidadCartas);
  for (std::size_t i = 0; i < m && i < swapCard.size(); ++i)
    if (MemoryCard* card = swapCard[i].get()) card->transform().SetPosition(swapPosOriginal[(i + 1) % m]);
  swapCantidadCartas = 0;
  isMoving = false;
}

void TableroFichas::MostrarCartasHint() {
  // The model counts the sighting and the cards show it; both must be told, or their records would
  // differ.
  modelo_.MostrarHint();
  const CodeGrid& codigos = modelo_.codigos();
  for (int x = 0; x < codigos.columnas(); ++x)
    for (int y = 0; y < codigos.filas(); ++y)
      if (MemoryCard* card = cardBoard.Get(x, y).get(); card && codigos(x, y) >= 0) card->MostrarCartaHint();
}

void TableroFichas::OcultarCartasHint() {
  // Clears the model's move in progress, while the loop puts the unmatched cards face down to
  // match it.
  modelo_.OcultarHint();
  const CodeGrid& codigos = modelo_.codigos();
  for (int x = 0; x < codigos.columnas(); ++x)
    for (int y = 0; y < codigos.filas(); ++y)
      if (MemoryCard* card = cardBoard.Get(x, y).get(); card && codigos(x, y) >= 0) card->OcultarCartaHint();
}

}  // namespace memoria
