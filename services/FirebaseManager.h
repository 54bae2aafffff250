#pragma once
// The gateway to the hosted services: whether they can be used (Estado), the remote
// configuration with its defaults, the anonymous sign-in, push registration and the analytics
// user property. Every reader of a remote value or logger of an event asks Estado first and
// falls back to its in-code value.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/Enums.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "platform/services/HostedServices.h"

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
  // The fetch ended without values (failed, throttled or cancelled): nothing more will come.
  bool RemoteConfigFailed = false;
  DependencyStatus dependencyStatus = DependencyStatus::UnavailableOther;
  std::string myDeviceToken;
  bool fMessageInit = false;

  enmEstadoFirebase AuthState() const { return auth_->state.load(std::memory_order_acquire); }
  bool Disponible() const { return Estado == enmEstadoFirebase::Disponible; }

  void Awake() override;
  void OnDestroy() override;
  // Starts the services: the dependency check, then push registration and the remote values.
  void InitFirebase();
  // Anonymous sign-in; the answer comes on a worker thread and is published through AuthState.
  void SignInAnonymously();
  // The start-up sequence gave up waiting: a sign-in still out counts as not available, and
  // its late answer is ignored.
  void SignInTimedOut();
  void SetUserProp(const std::string& prop, const std::string& value);

  // Remote values clamped to 32 bits; the fallback when the services are unavailable.
  int RemoteInt(const std::string& key, int fallback) const;
  std::string RemoteString(const std::string& key, const std::string& fallback) const;
  int PartidasRate() const { return RemoteInt(kPartidasRate, kPartidasRateFallback); }
  // Hints for one rewarded video; a value of 0 or less gives the default.
  int HintReward() const;

  std::string UserID() const;

  // Raised on the main thread once a fetch has been activated.
  Event<> RemoteConfigActivated;

  // Tests: decide the state without the start-up sequence.
  void SetEstadoForTesting(enmEstadoFirebase estado) { SetEstado(estado); }

 private:
  // What the sign-in's worker thread shares with the main thread; it may outlive the manager.
  struct AuthShared {
    std::atomic<bool> pending{false};  // claimed once: by the answer or by the time-out
    std::string userId;                // written before `state` is published
    std::atomic<enmEstadoFirebase> state{enmEstadoFirebase::NoInicializado};
  };
  void SetEstado(enmEstadoFirebase estado);
  void LoadFirebase();
  void CargarDatosConfigRemoto();
  void FetchComplete(bool ok);
  std::shared_ptr<AuthShared> auth_ = std::make_shared<AuthShared>();
  SubscriptionId tokenSub_ = 0, messageSub_ = 0;
};

}  // namespace memoria
