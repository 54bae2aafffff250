#pragma once
// Choosing what to play: the ladder's paged grid of level buttons ("Menu_Niveles") and the
// two-step deck then size path of quick and two-player games ("M_Deck", "M_Nivel",
// "M_Deck_Multi", "M_Nivel_Multi").
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"

namespace memoria {

class Button;
class RectTransform;
class Text;
class ToggleButton;

class BotonNivel : public Component {
 public:
  int Nivel = 1;
  Ref<ToggleButton> Estrella1, Estrella2, Estrella3;
  Ref<GameObject> imgOff;
  Ref<GameObject> marcaProximo;  // the gentle pulse of the next level

  void Awake() override;
  void setCompletado(int cantEstrellas);
  void setProximo();
  void setBloqueado();
  void AbrirNivel();
  Button* boton() const { return _boton.get(); }

 private:
  Ref<Button> _boton;
};

class LevelMenu : public Component {
 public:
  static constexpr int BOTONES_POR_PAGINA = 16;
  static constexpr int MAX_NIVELES = 80;
  static constexpr int kTotalEstrellas = 240;

  Ref<GameObject> ContenedorBotones;
  Ref<Text> TotEstrellas;
  // The pages, one object per 16 buttons; only the current one is shown.
  std::vector<Ref<GameObject>> Paginas;
  Ref<Text> txtPagina;
  std::vector<BotonNivel*> _lBotones;

  void Start() override;
  void initMenu();
  // The page that holds the last finished level; always a page that exists.
  static int PaginaInicial(int ultimo);
  int pagina() const { return pagina_; }
  void MostrarPagina(int pagina);
  void PaginaSiguiente() { MostrarPagina(pagina_ + 1); }
  void PaginaAnterior() { MostrarPagina(pagina_ - 1); }
  void LoadSceneHome();
  void CargaHome();
  void Awake() override;

 private:
  int pagina_ = 0;
  int total_ = 0;
};

class LevelSelectManager : public Component {
 public:
  static constexpr const char* kObjectName = "MenuManager";
  Ref<RectTransform> ScrollContent;
  std::string Tema;
  int Nivel = 0;

  void Awake() override;
  void Start() override;
  void LoadSceneNivel(const std::string& tema);
  void CambiarCartas();
  void LoadSceneGame(int nivel);
  void CargarJuegoRapido();
  void CargarJuegoMultiplayer();
  void VolverDecks();
  void LoadSceneHome();
  void LoadSceneBackDeck() { LoadSceneHome(); }
  void CargaHome();
};

}  // namespace memoria
