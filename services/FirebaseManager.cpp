#include "services/FirebaseManager.h"

#include "engine/Engine.h"
#include "platform/services/Services.h"

namespace memoria {

FirebaseManager& FirebaseManager::Instance(Engine& engine) { return InstanceOf<FirebaseManager>(engine, "FirebaseManager"); }

void FirebaseManager::Awake() {
  // A manager that comes to life replaces any earlier one.
  engine().RegisterInstance(std::type_index(typeid(FirebaseManager)), this);
  engine().DontDestroyOnLoad(&gameObject());
}

void FirebaseManager::InitFirebase() {
  auto& services = ServicesOf(engine());
  if (!services.remoteConfig) {
    engine().log().Error("Servicios no disponibles: no hay configuración remota instalada");
    SetEstado(enmEstadoFirebase::NoDisponible);
    return;
  }
  Ref<FirebaseManager> self = this;
  services.remoteConfig->SetDefaults({{kVersionAndroid, std::string("0")},
                                      {kPartidasRate, std::int64_t{kPartidasRateDefault}},
                                      {kGamePromotion, std::int64_t{kGamePromotionDefault}},
                                      {kHintReward, std::int64_t{kHintRewardDefault}}},
                                     [self] {
                                       if (!self) return;
                                       ServicesOf(self->engine()).remoteConfig->Fetch([self](bool ok) {
                                         if (self) self->FetchComplete(ok);
                                       });
                                     });
  SetEstado(enmEstadoFirebase::Disponible);
}

void FirebaseManager::SetEstado(enmEstadoFirebase estado) {
  Estado = estado;
  ServicesOf(engine()).status->SetAvailable(Disponible());
}

void FirebaseManager::FetchComplete(bool ok) {
  auto& config = *ServicesOf(engine()).remoteConfig;
  if (!ok) engine().log().Error("Fetch encountered an error.");
  const FetchInfo info = config.LastFetch();
  switch (info.status) {
    case FetchInfo::Status::Pending: engine().log().Warning("Latest Fetch call still pending."); return;
    case FetchInfo::Status::Failure:
      if (info.reason == FetchInfo::Reason::Throttled) engine().log().Error("Fetch throttled until " + info.throttledUntil);
      else if (info.reason == FetchInfo::Reason::Error) engine().log().Error("Fetch failed for unknown reason");
      return;
    case FetchInfo::Status::Success: break;
  }
  Ref<FirebaseManager> self = this;
  config.Activate([self](bool) {
    if (self) self->RemoteConfigLoaded = true;
  });
  engine().log().Infof("Remote data loaded and ready (last fetch time {}).", info.lastFetchTime);
}

void FirebaseManager::SetUserProp(const std::string& prop, const std::string& value) {
  if (Disponible()) ServicesOf(engine()).analytics->SetUserProperty(prop, value);
}

int FirebaseManager::RemoteInt(const std::string& key, int fallback) const {
  auto& config = ServicesOf(engine()).remoteConfig;
  if (!Disponible() || !config) return fallback;
  return static_cast<int>(static_cast<std::int32_t>(config->GetInt(key)));
}

std::string FirebaseManager::RemoteString(const std::string& key, const std::string& fallback) const {
  auto& config = ServicesOf(engine()).remoteConfig;
  if (!Disponible() || !config) return fallback;
  return config->GetString(key);
}

std::string FirebaseManager::UserID() const {
  return AuthState() == enmEstadoFirebase::Disponible && !userId_.empty() ? userId_ : kSinUsuario;
}

}  // namespace memoria
