/*
 * Takes a level from the scene parameters to a running board, and out again to another scene.
 * LeerNivel fills the level's fields, CargarMazo turns `tema` into pictures, and CrearNuevoTablero
 * builds the board from both, so they must run in that order. From then on `EstadoJuego` and the
 * board's own `Estado` change together on pause, resume and time-out. Leaving goes through
 * `_nombreNivel` and CambiarNivel.
 */
#include "modes/LevelControllerBase.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "board/BoardPrefabs.h"
#include "board/Deal.h"
#include "board/TableroFichas.h"
#include "common/SceneParam.h"
#include "data/EventIds.h"
#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "engine/ui/RectTransform.h"
#include "modes/AjusteTablero.h"
#include "mydecks/OwnDecks.h"
#include "services/ContentManager.h"
#include "services/SoundManager.h"

namespace memoria {
namespace {

// Accepts a number only when it is the whole text: "12" gives 12, while "12a", " 7", "" and a
// value too big for int give nullopt. "-3" does parse; the range check in LeerNivel refuses it.
std::optional<int> ParseDecimal(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

// The caller must return after this: it marks the game over and asks for the menu, but does not
// unwind anything. The time scale is restored in case it was left at 0 by a pause.
void LevelControllerBase::VolverAlMenuPorError(const std::string& why) {
  engine().log().Errorf("{}: no se puede jugar ({}); se vuelve al menú", gameObject().name(), why);
  EstadoJuego = enmEstadoJuego::Terminado;
  engine().time().SetTimeScale(1);
  engine().scenes().LoadScene(kMenuScene);
}

// The fields are written only after every check has passed, so a refused level leaves them as they
// were. `codigoBase` shifts the code used in logs: with the ladder's 0, level 7 is logged as 7.
bool LevelControllerBase::LeerNivel(const char* lista, bool temaDeParametro, int codigoBase) {
  const std::string nivel = SceneParam::Get(engine(), SceneParam::kNivel);
  const auto numero = ParseDecimal(nivel);
  if (!numero) {
    VolverAlMenuPorError(nivel.empty() ? "falta el parámetro \"nivel\"" : "\"nivel\" no es un número: '" + nivel + "'");
    return false;
  }
  const auto niveles = LevelItemList::Load(engine(), lista);
  if (!niveles) {
    VolverAlMenuPorError(std::string("lista de niveles ") + lista + " ausente o dañada");
    return false;
  }
  const int cantidad = static_cast<int>(niveles->levelList.size());
  if (*numero < 1 || *numero > cantidad) {
    VolverAlMenuPorError("nivel " + std::to_string(*numero) + " fuera de la lista (1 a " + std::to_string(cantidad) + ")");
    return false;
  }
  // Levels count from 1 and the vector from 0, so level 1 reads entry 0; the range check above
  // keeps the index valid.
  const LevelItem& item = niveles->levelList[static_cast<std::size_t>(*numero - 1)];
  if (const std::string problem = item.Problem(); !problem.empty()) {
    VolverAlMenuPorError("nivel " + std::to_string(*numero) + ": " + problem);
    return false;
  }
  _codNivel = *numero;
  _nivelItem = item;
  _maxNiveles = cantidad;
  filas = item.filas;
  columnas = item.columnas;
  tema = temaDeParametro ? SceneParam::Get(engine(), SceneParam::kTema) : item.tema;
  _codNivelLog = codigoBase + _codNivel;
  return true;
}

// Ends with exactly 36 entries in `cartasTema`, whatever was loaded. `motivosTema` is counted
// before the padding, since afterwards it could no longer tell real pictures from blanks.
Routine LevelControllerBase::CargarMazo() {
  // Shared with the answer, which may come after this routine is gone.
  struct Respuesta {
    bool lista = false;
    std::optional<std::vector<SpritePtr>> cartas;
  };
  auto respuesta = std::make_shared<Respuesta>();
  ContentManager::Instance(engine()).LoadDeckPictures(tema, [respuesta](auto pictures) {
    respuesta->cartas = std::move(pictures);
    respuesta->lista = true;
  });
  // The answer may already be here (cached deck); otherwise it comes in a later frame.
  if (!respuesta->lista) {
    Wait::Until llega([respuesta] { return respuesta->lista; });
    co_await llega;
  }
  // An empty deck counts as a failed one; the first built-in folder that yields a picture then
  // replaces it.
  if (respuesta->cartas && !respuesta->cartas->empty()) {
    cartasTema = std::move(*respuesta->cartas);
  } else {
    engine().log().Warningf("No se pudo cargar el mazo '{}': se usan las imágenes incluidas", tema);
    cartasTema.clear();
    for (const char* carpeta : kFallbackDecks) {
      cartasTema = engine().resources().LoadAllSprites(carpeta);
      if (!cartasTema.empty()) break;
    }
  }
  // A player's own deck has as many motifs as pictures; the deal uses only those.
  motivosTema = std::clamp(static_cast<int>(cartasTema.size()), 1, CANT_MOTIVOS_CARTA);
  // Every motif needs a picture slot; a short deck shows blank faces rather than failing.
  if (cartasTema.size() < 36 && !mydecks::IsOwnDeckKey(tema)) {
    engine().log().Errorf("El mazo '{}' tiene {} imágenes de 36", tema, cartasTema.size());
  }
  // Pads a short deck with empty pictures and cuts a long one. A player's deck of 10 keeps
  // `motivosTema` at 10 and gets 26 blank slots.
  cartasTema.resize(36);
}

// The order matters: drop the old board, size the container, set the new board's options, deal,
// and only then fix the frame and start the modifiers.
void LevelControllerBase::CrearNuevoTablero(int jugadores, bool marcarNoGiradas, const CodeGrid* grilla) {
  // Must come before the new subscriptions, which overwrite the ids needed to remove the old ones.
  Desuscribir();
  if (TableroFichas* viejo = tablero.get()) engine().Destroy(&viejo->gameObject());
  if (GameObject* viejo = marco_.get()) engine().Destroy(viejo);
  Transform* parent = BoardParent ? BoardParent.get() : &transform();
  // The board hangs from a frame of its own that keeps it on the screen (AjusteTablero).
  GameObject* marco = engine().CreateObject("MarcoTablero", parent);
  marco_ = marco;
  auto* ajuste = marco->AddComponent<AjusteTablero>();
  TableroFichas* nuevo = CrearTablero(engine(), &marco->transform());
  if (!nuevo) {
    VolverAlMenuPorError("no hay plantilla de tablero");
    return;
  }
  tablero = nuevo;
  ajuste->tablero = nuevo;
  // Without an area of its own, the board is given its container as the area, and
  // AjustarContenedor leaves the container's size alone.
  ajuste->area = AreaTablero ? AreaTablero : ContenedorTablero;
  ajuste->contenedor = ContenedorTablero;
  nuevo->drawnTurned = AjustarContenedor(*ajuste, nuevo->cardTemplate.anchoCara, nuevo->EspacioCartas);
  nuevo->ContenedorTablero = ContenedorTablero;
  finSub_ = nuevo->FinTablero.Subscribe([this] { finTablero(); });
  turnoSub_ = nuevo->InicioTurno.Subscribe([this](int j) { InicioTurnoJugador(j); });
  suscrito_ = nuevo;
  nuevo->Jugadores = jugadores;
  nuevo->QuitaParesEncontrados = false;
  nuevo->MostrarCartaNoGirada = marcarNoGiradas;
  nuevo->CardImages = cartasTema;
  nuevo->MotivosDisponibles = motivosTema;
  // A grid handed in wins over the level's template, and the template over a plain random deal.
  if (grilla) {
    nuevo->initTablero(filas, columnas, *grilla);
  } else if (!_nivelItem.tableroDef.empty()) {
    nuevo->initTablero(filas, columnas, nuevo->CargaFichasRandom(_nivelItem.tableroDef, filas, columnas));
  } else {
    nuevo->initTablero(filas, columnas);
  }
  // Needs the cards already laid out in the container, so it has to follow initTablero.
  ajuste->Fijar();
  modificadores.Iniciar({_nivelItem.RotGrados, _nivelItem.RotSegundos, _nivelItem.SwapTiempo, _nivelItem.SwapCantidad});
}

// Measures the grid with one gap fewer than cards along each side: 4 columns of 100 with gaps of
// 10 make 430, and 3 rows make 320. Returns false, for a grid drawn upright, when there is no area
// or container to fit.
bool LevelControllerBase::AjustarContenedor(AjusteTablero& ajuste, float anchoCarta, float espacio) {
  if (!AreaTablero || !ContenedorTablero || filas < 1 || columnas < 1) return false;
  const float w = anchoCarta * static_cast<float>(columnas) + espacio * static_cast<float>(columnas - 1);
  const float h = anchoCarta * static_cast<float>(filas) + espacio * static_cast<float>(filas - 1);
  // A board that turns must fit in each orientation it comes to rest at.
  ajuste.gridSize = {w, h};
  ajuste.turnDegrees = _nivelItem.RotGrados;
  return ajuste.Prepare();
}

// Works from `suscrito_`, the board that holds the subscriptions, and clears it, so a second call
// does nothing.
void LevelControllerBase::Desuscribir() {
  if (TableroFichas* t = suscrito_.get()) {
    t->FinTablero.Unsubscribe(finSub_);
    t->InicioTurno.Unsubscribe(turnoSub_);
  }
  suscrito_.reset();
}

void LevelControllerBase::OnDisable() { Desuscribir(); }

// A limit of 0 or less never ends the game. With a limit of 60, a clock at 59.9 plus a frame of
// 0.2 leaves -0.1 and ends it; reaching 60 exactly does too. Game and board are stopped before
// TiempoAgotado, so overrides find the game already over. On false the caller should do no more
// play this frame.
bool LevelControllerBase::AvanzarReloj(float dt) {
  TiempoSegundos += dt;
  if (TiempoLimite > 0 && TiempoLimite - TiempoSegundos <= 0) {
    TiempoSegundos = 0;
    EstadoJuego = enmEstadoJuego::Terminado;
    if (TableroFichas* t = tablero.get()) t->Estado = enmEstadoTablero::Inactivo;
    TiempoAgotado();
    return false;
  }
  return true;
}

// Reports nothing unless the game is active, since a paused clock has no next moment. The time
// left is held at 0 or more so that no moment lies in the past.
void LevelControllerBase::RelojDue(Due& due) const {
  if (EstadoJuego != enmEstadoJuego::Activo) return;
  const TableroFichas* t = tablero.get();
  if (!t) return;
  const double now = engine().time().time();
  if (TiempoLimite > 0) due.AtGame(now + std::max(0.0f, TiempoLimite - TiempoSegundos));
  due.AtGame(now + modificadores.SegundosHastaPaso(t->isMoving));
  // The clock shows whole seconds rounded to the nearest: it changes at each half second.
  if (t->Estado != enmEstadoTablero::Inactivo && t->jugadorActual() >= 0 &&
      t->jugadorActual() < static_cast<int>(t->Jugador().size())) {
    // At 12.3 the header shows 12 and the next change is at 12.5, so 0.2 s away; at 12.7 it shows
    // 13 and the change is at 13.5, 0.8 s away.
    const double shown = t->JugadorActual().Tiempo;
    // A hair past it, so that the half itself (rounded to even) is not the moment looked at.
    due.AtGame(now + (std::floor(shown + 0.5) + 0.5 - shown) + 1e-3);
  }
}

// Keeps the highest run seen by its calls, so a run that rises and breaks between two calls would
// be missed; call it every frame.
int LevelControllerBase::SeguirCombo() {
  if (TableroFichas* t = tablero.get()) comboMaximo_ = std::max(comboMaximo_, t->paresSeguidos());
  return comboMaximo_;
}

void LevelControllerBase::TiempoAgotado() {
  if (GameOverUI) GameOverUI->SetActive(true);
}

bool LevelControllerBase::PausaVisible() const { return PausaUI && PausaUI->activeSelf(); }

// A time scale of 0 stops game time only; what counts real seconds, such as the panel's entrance,
// goes on.
void LevelControllerBase::PausarJuego() {
  engine().time().SetTimeScale(0);
  EstadoJuego = enmEstadoJuego::Pausado;
  if (TableroFichas* t = tablero.get()) t->Estado = enmEstadoTablero::Inactivo;
  if (PausaUI) PausaUI->SetActive(true);
}

// Works as a toggle. A game paused for a hint has no pause screen showing, so this leaves it
// alone, as it does one not yet started or already over.
void LevelControllerBase::Pausa() {
  if (EstadoJuego == enmEstadoJuego::Activo) PausarJuego();
  else if (PausaVisible()) Continuar();
}

// Sets the states without looking at the current ones, so it would revive a finished game: callers
// that may run after the end must check first, as RevelarHint does.
void LevelControllerBase::Continuar() {
  EstadoJuego = enmEstadoJuego::Activo;
  if (TableroFichas* t = tablero.get()) t->Estado = enmEstadoTablero::Activo;
  engine().time().SetTimeScale(1);
  if (PausaUI) PausaUI->SetActive(false);
}

void LevelControllerBase::LogScreenView(const std::string& screenName, const std::string& screenClass) {
  GlobalDataManager::Instance(engine()).LogEvent(
      EventIds::event_screen_view, {{EventIds::param_screen_name, screenName}, {EventIds::param_screen_class, screenClass}});
}

void LevelControllerBase::LogLevelEvent(const char* evento) {
  GlobalDataManager::Instance(engine()).LogEvent(evento, {{EventIds::param_level, std::int64_t{_codNivelLog}}});
}

// Reloading the active scene with the same parameters replays the same level. A restart is logged
// only when the level was left unfinished.
void LevelControllerBase::Reintentar(bool levelEnded) {
  _nombreNivel = engine().scenes().activeSceneName();
  SoundManager::Instance(engine()).PlayBoton();
  if (!levelEnded) LogLevelEvent(EventIds::event_restart_level);
  CambiarNivel();
}

void LevelControllerBase::MenuPrincipal(bool levelEnded) {
  _nombreNivel = kMenuScene;
  SoundManager::Instance(engine()).PlayBoton();
  if (!levelEnded) LogLevelEvent(EventIds::event_quit_level);
  CambiarNivel();
}

// `_nombreNivel` must be set first. The time scale is restored here because leaving from the pause
// screen would otherwise carry the 0 into the next scene.
void LevelControllerBase::CambiarNivel() {
  engine().time().SetTimeScale(1);
  engine().scenes().LoadScene(_nombreNivel);  // the scene parameters carry over
}

}  // namespace memoria
