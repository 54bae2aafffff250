/*
 * Shows the online lobby, the opponent search and the match results, drawing on the shared
 * GlobalDataManager and a ResultadoOnline. Elegir passes an unlocked character to Seleccionar,
 * which stores the choice and redraws the lobby; Jugar trades a ticket for the match scene. The
 * results screen only displays the outcome and hands its buttons on to the LevelManagerVsOnline it
 * points to.
 */
#include "online/PantallasOnline.h"

#include "data/GlobalDataManager.h"
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "platform/services/Services.h"
#include "services/SoundManager.h"
#include "ui/Palette.h"

namespace memoria {

std::string RutaPersonaje(int codigo) { return "Sprites/Personaje" + std::to_string(codigo); }

// Code 0 short-circuits, so the data manager is asked only about the other characters.
bool BotonPersonaje::Bloqueado() const {
  // The first character is everyone's; the others are won online.
  return codigo != 0 && !GlobalDataManager::Instance(const_cast<BotonPersonaje*>(this)->engine()).isCharacterUnlock(codigo);
}

void BotonPersonaje::Refrescar() {
  const bool bloqueado = Bloqueado();
  // White undoes the dark tint, so calling this again after an unlock restores the figure.
  if (Image* f = figura.get()) f->color = bloqueado ? Color::Hex(0x263238, 0.35f) : Color::White();
  if (GameObject* c = candado.get()) c->SetActive(bloqueado);
}

void BotonPersonaje::Elegir() {
  if (Bloqueado()) return;
  if (MenuOnlineManager* m = menu.get()) m->Seleccionar(codigo);
}

void MenuOnlineManager::Start() {
  for (auto& p : personajes)
    if (BotonPersonaje* b = p.get()) b->Refrescar();
  if (MenuTickets) MenuTickets->SetActive(false);
  Mostrar();
}

void MenuOnlineManager::Update() {
  if (!engine().input().BackPressed()) return;
  // Back closes the ticket screen first and leaves the lobby only when that is hidden.
  if (MenuTickets && MenuTickets->activeSelf())
    CerrarTickets();
  else
    Volver();
}

void MenuOnlineManager::Mostrar() {
  auto& datos = GlobalDataManager::Instance(engine());
  if (Text* t = txtTickets.get()) t->text = std::to_string(datos.Tickets());
  if (Image* f = figuraElegida.get()) f->sprite = engine().resources().LoadSprite(RutaPersonaje(datos.CodPersonajeOnline));
}

void MenuOnlineManager::Seleccionar(int codigo) {
  auto& datos = GlobalDataManager::Instance(engine());
  SoundManager::Instance(engine()).PlayBoton();
  // The field must be set before Mostrar, which picks the figure from it.
  datos.CodPersonajeOnline = codigo;
  datos.SetCodPersonaje(codigo);
  Mostrar();
}

void MenuOnlineManager::Jugar() {
  auto& datos = GlobalDataManager::Instance(engine());
  SoundManager::Instance(engine()).PlayBoton();
  // With one ticket left this passes and leaves 0; the next press opens the ticket screen and
  // spends nothing.
  if (datos.Tickets() <= 0) {
    if (MenuTickets) MenuTickets->SetActive(true);
    return;
  }
  datos.SetTickets(datos.Tickets() - 1);
  datos.TipoJuegoSeleccionado = enmTipoJuego::Online;
  engine().scenes().LoadScene(LevelManagerVsOnline::kEscena);
}

void MenuOnlineManager::CerrarTickets() {
  if (MenuTickets) MenuTickets->SetActive(false);
  // Redrawn because the count may have changed while the ticket screen was open.
  Mostrar();
}

void MenuOnlineManager::Volver() {
  SoundManager::Instance(engine()).PlayBoton();
  engine().scenes().LoadScene("Menu");
}

void MenuInicioOnLine::SetPersonajeJugador(int codigo) {
  if (Image* f = figuraJugador.get()) f->sprite = engine().resources().LoadSprite(RutaPersonaje(codigo));
}

void MenuInicioOnLine::SetPersonajeOponente(int codigo) {
  if (Image* f = figuraOponente.get()) {
    f->sprite = engine().resources().LoadSprite(RutaPersonaje(codigo));
    // White shows the sprite in its own colours, whatever tint the image had before.
    f->color = Color::White();
  }
  if (Text* t = txtEstado.get()) t->text = "!";
}

void UIGameOverOnLine::Mostrar(const ResultadoOnline& r) {
  gameObject().SetActive(true);
  const bool gana = r.gana;
  // A technical end is never a tie: it goes to one side by `gana`.
  const bool empate = !r.tecnico && r.empate;
  const char* titulo = r.tecnico ? (gana ? "Technical.Win" : "Loser.OnlineTitle")
                                 : (gana ? "Winner.OnlineTitle" : empate ? "GameOverVs.Tie" : "Loser.OnlineTitle");
  if (Text* t = txtTitulo.get()) {
    const auto& textos = ServicesOf(engine()).localization;
    // Without a localization service the key itself is shown.
    t->text = textos ? textos->Text(titulo) : std::string(titulo);
  }
  // The loser of a technical end shows 0 whatever was scored: at 30 to 45, a technical win reads
  // 30 to 0.
  if (Text* t = txtPuntosJugador.get()) t->text = std::to_string(r.tecnico && !gana ? 0 : r.puntosJugador);
  if (Text* t = txtPuntosOponente.get()) t->text = std::to_string(r.tecnico && gana ? 0 : r.puntosOponente);
  if (Image* f = fondo.get()) f->color = empate ? ui::kAmber : gana ? ui::kPlayerBlue : ui::kPlayerRed;
  // Without a level manager the figures and the ticket count keep what they showed.
  if (LevelManagerVsOnline* lm = ObjetoLevelManager.get()) {
    auto& datos = GlobalDataManager::Instance(engine());
    if (Image* f = figuraJugador.get()) f->sprite = engine().resources().LoadSprite(RutaPersonaje(datos.CodPersonajeOnline));
    if (Image* f = figuraOponente.get()) f->sprite = engine().resources().LoadSprite(RutaPersonaje(lm->CodPersonajeOponente));
    if (Text* t = txtTickets.get()) t->text = std::to_string(datos.Tickets());
  }
}

void UIGameOverOnLine::Rematch() {
  if (LevelManagerVsOnline* lm = ObjetoLevelManager.get()) lm->Reintentar(true);
}

void UIGameOverOnLine::Home() {
  if (LevelManagerVsOnline* lm = ObjetoLevelManager.get()) lm->MenuPrincipal(true);
}

void UIGameOverOnLine::Volver() {
  if (LevelManagerVsOnline* lm = ObjetoLevelManager.get()) lm->VolverMenuOnline(true);
}

}  // namespace memoria
