/*
 * Joins a fixed catalog of achievements with the state held by the account and turns the result
 * into rows on a panel. LeerLogros follows the catalog's order and settles state, texts and
 * progress for an entry before moving on. UILogros::Refresh discards the old rows and hands the
 * new ones to the `fila` callback. Show refreshes on opening, so changes made while the panel was
 * hidden appear then.
 */
#include "menus/Logros.h"

#include "data/AchievementIds.h"
#include "engine/Engine.h"
#include "engine/ui/Graphic.h"
#include "menus/ButtonSound.h"
#include "platform/services/EmbeddedGameServices.h"
#include "platform/services/Services.h"

namespace memoria {

const std::vector<LogroDef>& CatalogoLogros() {
  // Built on the first call and shared by reference afterwards. The std::string makes the
  // comparison one of text rather than of pointers; achievement_super_star is the one hidden
  // entry.
  static const std::vector<LogroDef> catalogo = [] {
    std::vector<LogroDef> c;
    for (const char* key : {Logros::achievement_warming_up, Logros::achievement_on_the_way, Logros::achievement_rookie,
                            Logros::achievement_profesional, Logros::achievement_master, Logros::achievement_rising_star,
                            Logros::achievement_super_star, Logros::achievement_level_conqueror,
                            Logros::achievement_quick_master, Logros::achievement_flipped,
                            Logros::achievement_crazy_for_the_flip, Logros::achievement_lucky_guy,
                            Logros::achievement_combo_strike, Logros::achievement_killer_combo})
      c.push_back({key, Logros::PasosTotales(key), std::string(key) == Logros::achievement_super_star});
    return c;
  }();
  return catalogo;
}

std::vector<FilaLogro> LeerLogros(Engine& engine) {
  Services& services = ServicesOf(engine);
  const ILocalization& loc = *services.localization;
  // Null for another kind of game service; the rows are then built from a default state, as they
  // are for an achievement the account doesn't list.
  const auto* account = dynamic_cast<const EmbeddedGameServices*>(services.gameServices.get());
  std::vector<FilaLogro> filas;
  for (const LogroDef& def : CatalogoLogros()) {
    FilaLogro fila;
    fila.key = def.key;
    fila.total = def.pasos;
    EmbeddedGameServices::Achievement state;
    if (account) {
      const auto it = account->achievements().find(Logros::Id(def.key));
      if (it != account->achievements().end()) state = it->second;
    }
    // Capped at the total, so 30 steps counted towards 20 show as 20. An entry without steps shows
    // 0 even once unlocked.
    fila.pasos = def.pasos > 0 ? std::min(state.steps, def.pasos) : 0;
    // The account decides, with the same totals, and dates the unlock.
    const bool unlocked = state.unlocked;
    // Unlocked wins over the rest. An entry that isn't hidden is at least Revelado, so Bloqueado
    // is left for hidden ones not yet revealed.
    fila.estado = unlocked ? EstadoLogro::Desbloqueado
                  : (state.revealed || !def.oculto) ? EstadoLogro::Revelado
                                                     : EstadoLogro::Bloqueado;
    if (def.oculto && fila.estado == EstadoLogro::Bloqueado) {
      fila.nombre = "???";
      fila.descripcion = loc.Text("Logros.Oculto");
    } else {
      fila.nombre = loc.Text(std::string("Logro.") + def.key);
      fila.descripcion = loc.Text(std::string("Logro.") + def.key + ".Desc");
    }
    if (unlocked) fila.fecha = state.unlockedOn;
    filas.push_back(std::move(fila));
  }
  return filas;
}

void UILogros::Show() {
  gameObject().SetActive(true);
  Refresh();
}

void UILogros::Hide() { gameObject().SetActive(false); }

void UILogros::Close() {
  ButtonSound(engine());
  Hide();
}

void UILogros::Refresh() {
  GameObject* lista = Lista.get();
  // Without a parent for the rows nothing is updated, the summary included.
  if (!lista) return;
  for (Transform* child : lista->transform().children()) engine().Destroy(&child->gameObject());
  const auto filas = LeerLogros(engine());
  int unlocked = 0;
  for (std::size_t i = 0; i < filas.size(); ++i) {
    // The comparison adds 1 or 0. It stands outside the callback test, so the summary is right
    // even with no `fila` set.
    unlocked += filas[i].estado == EstadoLogro::Desbloqueado;
    if (fila) fila(engine(), lista->transform(), filas[i], static_cast<int>(i));
  }
  if (Text* t = txtResumen.get()) t->text = std::to_string(unlocked) + "/" + std::to_string(filas.size());
}

}  // namespace memoria
