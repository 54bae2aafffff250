#pragma once
// What the pause, end and hint screens may ask of any mode controller.
namespace memoria {

class ILevelManager {
 public:
  virtual ~ILevelManager() = default;
  // Replays the scene; levelEnded is false when asked from the pause screen.
  virtual void Reintentar(bool levelEnded = true) = 0;
  virtual void MenuPrincipal(bool levelEnded = true) = 0;
  virtual void Continuar() = 0;
};

}  // namespace memoria
