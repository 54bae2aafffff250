#pragma once
// A model of a human player for calibrating levels: it remembers the cards it has seen, but not
// all of them and not for ever, loses track of cards that traded places, loses part of its
// memory when the board turns, and takes a while to pick each card. It knows the board only
// through what a player sees: which cards are still face down and the faces it turns.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "board/Grid.h"

namespace memoria::calibracion {

struct PerfilJugador {
  std::string nombre;
  float recordar = 1;       // chance a turned face is stored at all
  float olvido = 0;         // chance per move that one remembered card is lost...
  float capacidad = 1e9f;   // ...growing with how many are remembered: olvido * (1 + carga / capacidad)
  float olvidoGiro = 0;     // chance each remembered card is lost when the board turns
  float sigueSwap = 1;      // chance a card that moved in a swap is followed to its new place
  float pensarMin = 0.5f;   // seconds to pick a card, drawn uniformly
  float pensarMax = 0.5f;
};

// Three players the thresholds are set for. A wrongly followed swap leaves the memory of the
// place on the card that now stands there, so the model turns it expecting the old face.
inline const std::array<PerfilJugador, 3>& Perfiles() {
  static const std::array<PerfilJugador, 3> perfiles = {{
      {"novato", 0.75f, 0.05f, 6, 0.35f, 0.3f, 1.4f, 2.4f},
      {"medio", 0.88f, 0.025f, 10, 0.2f, 0.55f, 0.9f, 1.6f},
      {"experto", 0.97f, 0.008f, 18, 0.08f, 0.8f, 0.55f, 1.0f},
  }};
  return perfiles;
}

struct Celda {
  int fila = -1;
  int columna = -1;
  bool operator==(const Celda&) const = default;
};

class ModeloJugador {
 public:
  static constexpr int kDesconocida = -1;

  ModeloJugador(const PerfilJugador& perfil, int filas, int columnas, std::uint64_t semilla)
      : perfil_(perfil), memoria_(columnas, filas, kDesconocida), azar_(semilla) {}

  const PerfilJugador& perfil() const { return perfil_; }
  int Recuerdo(Celda c) const { return memoria_.Get(c.columna, c.fila, kDesconocida); }
  int Recordadas() const {
    int n = 0;
    for (int x = 0; x < memoria_.columnas(); ++x)
      for (int y = 0; y < memoria_.filas(); ++y) n += memoria_(x, y) != kDesconocida;
    return n;
  }

  float TiempoPensar() { return Uniforme(perfil_.pensarMin, perfil_.pensarMax); }

  // The card to turn among `bocaAbajo` (face-down, unmatched). `primera` is the face-up first
  // card of the move with its code, or empty when this is the first card.
  Celda Elegir(const std::vector<Celda>& bocaAbajo, std::optional<std::pair<Celda, int>> primera) {
    std::vector<Celda> candidatas;
    if (!primera) {
      // A pair believed known is taken first; otherwise a card never seen brings news.
      for (std::size_t i = 0; i < bocaAbajo.size() && candidatas.empty(); ++i) {
        const int a = Recuerdo(bocaAbajo[i]);
        if (a == kDesconocida) continue;
        for (std::size_t j = i + 1; j < bocaAbajo.size(); ++j)
          if (Recuerdo(bocaAbajo[j]) == a) {
            candidatas.push_back(bocaAbajo[i]);
            break;
          }
      }
    } else {
      for (const Celda& c : bocaAbajo)
        if (Recuerdo(c) == primera->second) candidatas.push_back(c);
    }
    if (candidatas.empty())
      for (const Celda& c : bocaAbajo)
        if (Recuerdo(c) == kDesconocida) candidatas.push_back(c);
    if (candidatas.empty()) candidatas = bocaAbajo;
    if (candidatas.empty()) return {};
    return candidatas[static_cast<std::size_t>(Entero(0, static_cast<int>(candidatas.size()) - 1))];
  }

  // A face was turned up in front of the player.
  void Ver(Celda c, int codigo) {
    if (!memoria_.Contains(c.columna, c.fila)) return;
    memoria_(c.columna, c.fila) = Azar() < perfil_.recordar ? codigo : kDesconocida;
  }

  void Emparejadas(Celda a, Celda b) {
    Olvidar(a);
    Olvidar(b);
  }

  // After every move: the more is held, the more slips away.
  void FinJugada() {
    const float carga = static_cast<float>(Recordadas());
    const float p = std::min(1.0f, perfil_.olvido * (1 + carga / perfil_.capacidad));
    ForEach([&](int& m) {
      if (m != kDesconocida && Azar() < p) m = kDesconocida;
    });
  }

  void TrasGiro() {
    ForEach([&](int& m) {
      if (m != kDesconocida && Azar() < perfil_.olvidoGiro) m = kDesconocida;
    });
  }

  // `ciclo[i]` now stands where `ciclo[i + 1]` stood (the last where the first stood).
  void TrasSwap(const std::vector<Celda>& ciclo) {
    const std::size_t m = ciclo.size();
    std::vector<int> antes(m);
    for (std::size_t i = 0; i < m; ++i) antes[i] = Recuerdo(ciclo[i]);
    for (std::size_t i = 0; i < m; ++i) {
      if (Azar() < perfil_.sigueSwap) continue;
      const Celda& c = ciclo[i];
      if (memoria_.Contains(c.columna, c.fila)) memoria_(c.columna, c.fila) = antes[(i + 1) % m];
    }
  }

 private:
  template <class F>
  void ForEach(F f) {
    for (int x = 0; x < memoria_.columnas(); ++x)
      for (int y = 0; y < memoria_.filas(); ++y) f(memoria_(x, y));
  }
  void Olvidar(Celda c) {
    if (memoria_.Contains(c.columna, c.fila)) memoria_(c.columna, c.fila) = kDesconocida;
  }
  float Azar() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(azar_); }
  float Uniforme(float a, float b) { return b <= a ? a : std::uniform_real_distribution<float>(a, b)(azar_); }
  int Entero(int a, int b) { return std::uniform_int_distribution<int>(a, b)(azar_); }

  PerfilJugador perfil_;
  Grid<int> memoria_;
  std::mt19937_64 azar_;
};

}  // namespace memoria::calibracion
