/*
 * Presents the result of a single-player game and forwards its buttons to the level controller.
 * SetFinJuego writes the numbers at once and leaves the stars to delayed calls.
 * BuildGameOverScreen connects the component to the layout but does not set ObjetoLevelManager;
 * until that is assigned, a press on a button does nothing but log an error.
 */
#include "modes/UIGameOver.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "modes/ILevelManager.h"
#include "modes/INextLevel.h"
#include "platform/services/Services.h"
#include "ui/GameScreens.h"

namespace memoria {
namespace {

// Finds the controller through the interface the caller needs, so one object can serve as both
// ILevelManager and INextLevel. Gives null when the reference is empty or the object does not
// implement I; callers test for that, and the log names the operation that was dropped.
template <class I>
I* Controlador(const Ref<Component>& objeto, Engine& engine, const char* operacion) {
  I* controlador = dynamic_cast<I*>(objeto.get());
  if (!controlador)
    engine.log().Errorf("UIGameOver.{}: no hay controlador del nivel (falta o ya no existe)", operacion);
  return controlador;
}

void Mostrar(const Ref<GameObject>& objeto, bool visible) {
  if (GameObject* o = objeto.get()) o->SetActive(visible);
}

// Takes 64 bits because the total passes through here as well as the plain int values.
void Escribir(const Ref<Text>& texto, std::int64_t valor) {
  if (Text* t = texto.get()) t->text = fmt::format("{}", valor);
}

}  // namespace

void UIGameOver::SetFinJuego(int Puntos, int Bonus, int Tiempo, int Estrellas, bool Siguiente) {
  // A second call replaces the first: no star of the earlier result may still pop in.
  CancelInvoke(&UIGameOver::MostrarEstrella1);
  CancelInvoke(&UIGameOver::MostrarEstrella2);
  CancelInvoke(&UIGameOver::MostrarEstrella3);
  Mostrar(Estrella1, false);
  Mostrar(Estrella2, false);
  Mostrar(Estrella3, false);

  // Limits odd input to what can be shown: -1 gives no star, 5 gives three. With 2, the first star
  // comes at 0.2 s, the second at 0.4 s, and the third stays hidden.
  const int estrellas = std::clamp(Estrellas, 0, 3);
  if (estrellas >= 1) Invoke(&UIGameOver::MostrarEstrella1, kRetardoEstrella[0]);
  if (estrellas >= 2) Invoke(&UIGameOver::MostrarEstrella2, kRetardoEstrella[1]);
  if (estrellas >= 3) Invoke(&UIGameOver::MostrarEstrella3, kRetardoEstrella[2]);

  Escribir(txtBonus, Bonus);
  Escribir(txtPuntos, Puntos);
  Escribir(txtTiempo, Tiempo);
  // Summed wide so extreme inputs cannot wrap.
  Escribir(txtTotal, std::int64_t{Puntos} + std::int64_t{Bonus} + std::int64_t{Tiempo});

  if (Button* b = btnSiguiente.get()) b->gameObject().SetActive(Siguiente);
}

void UIGameOver::SetNewRecord(bool isHigh) { Mostrar(NuevoRecord, isHigh); }

void UIGameOver::MostrarEstrella1() { Mostrar(Estrella1, true); }
void UIGameOver::MostrarEstrella2() { Mostrar(Estrella2, true); }
void UIGameOver::MostrarEstrella3() { Mostrar(Estrella3, true); }

void UIGameOver::Reintentar() {
  if (auto* c = Controlador<ILevelManager>(ObjetoLevelManager, engine(), "Reintentar")) c->Reintentar(true);
}

void UIGameOver::MenuPrincipal() {
  if (auto* c = Controlador<ILevelManager>(ObjetoLevelManager, engine(), "MenuPrincipal")) c->MenuPrincipal(true);
}

void UIGameOver::Siguiente() {
  // Needs INextLevel, unlike the other two buttons, which go through ILevelManager.
  if (auto* c = Controlador<INextLevel>(ObjetoLevelManager, engine(), "Siguiente")) c->SiguienteNivel();
}

UIGameOver* BuildGameOverScreen(Engine& engine, Transform& canvas) {
  // The localization service is dereferenced here, so it must exist before the screen is built.
  const ui::GameOverLayout l = ui::BuildGameOverLayout(ui::Kit(engine, *ServicesOf(engine).localization), canvas);
  auto* screen = l.screen.root->AddComponent<UIGameOver>();
  screen->Estrella1 = l.estrellas[0];
  screen->Estrella2 = l.estrellas[1];
  screen->Estrella3 = l.estrellas[2];
  screen->txtPuntos = l.txtPuntos;
  screen->txtBonus = l.txtBonus;
  screen->txtTiempo = l.txtTiempo;
  screen->txtTotal = l.txtTotal;
  screen->NuevoRecord = l.nuevoRecord;
  screen->btnSiguiente = l.btnSiguiente;
  l.btnSiguiente->onClick.Subscribe(ui::Calls(screen, &UIGameOver::Siguiente));
  l.btnReintentar->onClick.Subscribe(ui::Calls(screen, &UIGameOver::Reintentar));
  l.btnMenu->onClick.Subscribe(ui::Calls(screen, &UIGameOver::MenuPrincipal));
  return screen;
}

}  // namespace memoria
