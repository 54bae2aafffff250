#pragma once
// The gateway to the hosted services: whether they can be used (Estado), the remote
// configuration with its defaults, and the analytics user property. Every reader of a remote
// value or logger of an event asks Estado first and falls back to its in-code value.
#include <atomic>
#include <cstdint>
#include <string>

#include "common/Enums.h"
#include "engine/Component.h"

namespace memoria {

class FirebaseManager : public Component {
 public:
  // Remote configuration keys and the defaults registered with the service.
  static constexpr const char* kVersionAndroid = "version_android";
  static constexpr const char* kPartidasRate = "partidas_rate";
  static constexpr const char* kGamePromotion = "game_promotion";
  static constexpr const char* kHintReward = "hint_reward";
  static constexpr int kPartidasRateDefault = 10;
  static constexpr int kPartidasRateFallback = 5;
  static constexpr int kGamePromotionDefault = 2;
  static constexpr int kHintRewardDefault = 3;
  static constexpr int kHintRewardFallback = 3;
  static constexpr const char* kSinUsuario = "AAAAAAAAAAAA";

  static FirebaseManager& Instance(Engine& engine);

  // Written through SetEstado, which also tells the layers below (ServiceStatus).
  enmEstadoFirebase Estado = enmEstadoFirebase::NoInicializado;
  bool RemoteConfigLoaded = false;
  enmEstadoFirebase AuthState() const { return authState_.load(std::memory_order_acquire); }
  bool Disponible() const { return Estado == enmEstadoFirebase::Disponible; }

  void Awake() override;
  // Starts the services: available when a remote configuration service is installed.
  void InitFirebase();
  void SetUserProp(const std::string& prop, const std::string& value);

  // Remote values narrowed to 32 bits; the fallback when the services are unavailable.
  int RemoteInt(const std::string& key, int fallback) const;
  std::string RemoteString(const std::string& key, const std::string& fallback) const;
  int PartidasRate() const { return RemoteInt(kPartidasRate, kPartidasRateFallback); }
  int HintReward() const { return RemoteInt(kHintReward, kHintRewardFallback); }

  std::string UserID() const;

  // Tests: decide the state without the start-up sequence.
  void SetEstadoForTesting(enmEstadoFirebase estado) { SetEstado(estado); }

 private:
  void SetEstado(enmEstadoFirebase estado);
  void FetchComplete(bool ok);
  std::atomic<enmEstadoFirebase> authState_{enmEstadoFirebase::NoInicializado};
  std::string userId_;
};

}  // namespace memoria
