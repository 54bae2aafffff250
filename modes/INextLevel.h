#pragma once
// The one call the single-player end screen needs beyond ILevelManager: the end screen holds
// its controller through this so it does not depend on the controller's class.
namespace memoria {

class INextLevel {
 public:
  virtual ~INextLevel() = default;
  // The next ladder level, or a new quick game.
  virtual void SiguienteNivel() = 0;
};

}  // namespace memoria
