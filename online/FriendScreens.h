#pragma once
// The lobby's "Play with a friend": a choice of creating a match or joining one; the created
// code shown large with the time it has left and a cancel; the code typed (keyboard, or the
// on-screen keypad of the code's 31 characters, delete and OK); and, with the embedded
// services, how to play through a server instead. A match made either way starts the online
// scene on it (FriendMatchParams). A friend's match spends no ticket and earns no win reward.
//
// For scripts (`--param amigo=crear`, `--param amigo=K7MQ2D` with `--scene JuegoOnline_Menu`)
// the lobby opens on a create, or on a join with that code, and every created code is written
// to the log as "friend match code: K7MQ2D".
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "online/FriendMatch.h"

namespace memoria {

class Text;
struct HouseServer;

class MenuAmigo : public Component {
 public:
  static constexpr const char* kParam = "amigo";
  static constexpr const char* kParamCreate = "crear";
  static constexpr const char* kLogCode = "friend match code: ";

  // The four panels and the lobby's own no-network notice.
  Ref<GameObject> Eleccion, Crear, Unirse, SinServidor, SinInternet;
  // Create: the code, the time left, the state; the bottom button's label (cancel or back);
  // the address of this computer's own server for the friend's game (./play.sh --host).
  Ref<Text> txtCodigo, txtTiempo, txtEstadoCrear, txtBotonCrear, txtCasa;
  // Join: the code as typed so far, and what became of the last try.
  Ref<Text> txtEntrada, txtEstadoUnirse;
  Ref<GameObject> teclaOK;

  void Awake() override;
  void Start() override;
  void Update() override;
  void NextDue(Due& due) const override;
  void OnDestroy() override;

  // The lobby's button: the choice, or why it cannot be had here.
  void Abrir();
  void CerrarEleccion();
  void CrearPartida();
  // Create's button: cancels a waiting match; once it ended, back to the choice.
  void CancelarCrear();
  void AbrirUnirse();
  void Tecla(char c);
  void Borrar();
  void Aceptar();
  void CerrarUnirse();
  void CerrarSinServidor();

  const FriendMatch* match() const { return match_.get(); }
  const std::string& entrada() const { return entrada_; }

 private:
  bool Posible();
  FriendMatch& Match();
  void Mostrar(const Ref<GameObject>& panel);
  void Refrescar();
  void Empezar();
  std::string T(const std::string& key);
  void Pedido();

  std::unique_ptr<FriendMatch> match_;
  std::string entrada_;
  int segundosMostrados_ = -1;
  bool empezando_ = false;
  // A script's request (kParam) waiting for the sign-in.
  std::string pedido_;
  double esperaPedido_ = 0;
  bool serviciosPedidos_ = false, firmaPedida_ = false;
};

// "K7MQ2D" as it is shown and read aloud: "K7M Q2D".
std::string FriendCodeForReading(const std::string& code);
// What the friend's game needs to reach the server this computer runs for the house: the
// command with its address, or why another computer cannot; empty when none runs here.
std::string HouseServerNote(const HouseServer& house, const std::string& reachable, const std::string& thisComputerOnly);
// Seconds as m:ss.
std::string MinutesSeconds(double seconds);

}  // namespace memoria
