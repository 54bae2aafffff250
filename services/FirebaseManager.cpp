/*
 * Brings up the hosted services in a chain of callbacks: dependency check, push registration,
 * remote defaults, fetch, activation. Estado records whether the check succeeded and decides if
 * the remote readers ask the service or return their fallback. Sign-in runs apart from that chain,
 * with its own state in a shared block, since its answer arrives on another thread and may come
 * after the manager is gone. UserID reads that state.
 */
#include "services/FirebaseManager.h"

#include <algorithm>
#include <climits>

#include "engine/Engine.h"
#include "platform/services/Services.h"

namespace memoria {

FirebaseManager& FirebaseManager::Instance(Engine& engine) { return InstanceOf<FirebaseManager>(engine, "FirebaseManager"); }

void FirebaseManager::Awake() {
  // A manager that comes to life replaces any earlier one.
  engine().RegisterInstance(std::type_index(typeid(FirebaseManager)), this);
  engine().DontDestroyOnLoad(&gameObject());
}

void FirebaseManager::OnDestroy() {
  // Without LoadFirebase there are no subscriptions to drop, and the ids are still 0.
  if (!fMessageInit) return;
  auto& push = *ServicesOf(engine()).push;
  push.TokenReceived.Unsubscribe(tokenSub_);
  push.MessageReceived.Unsubscribe(messageSub_);
  fMessageInit = false;
}

void FirebaseManager::SetEstado(enmEstadoFirebase estado) {
  // Assigned first, because Disponible() on the next line reads it.
  Estado = estado;
  ServicesOf(engine()).status->SetAvailable(Disponible());
}

void FirebaseManager::InitFirebase() {
  Ref<FirebaseManager> self = this;
  auto check = [self](DependencyStatus status) {
    FirebaseManager* me = self.get();
    if (!me) return;
    me->dependencyStatus = status;
    // A good status is not enough: LoadFirebase uses remoteConfig without checking it, so a
    // missing one counts as unavailable here.
    if (status == DependencyStatus::Available && ServicesOf(me->engine()).remoteConfig) {
      me->LoadFirebase();
      me->SetEstado(enmEstadoFirebase::Disponible);
      // Deck downloads wait for this.
      ServicesOf(me->engine()).content->SetHostedServicesReady();
    } else {
      me->engine().log().Errorf("Could not resolve all Firebase dependencies: {}", ToString(status));
      me->SetEstado(enmEstadoFirebase::NoDisponible);
    }
  };
  // Without a client library the services stand or fall with the remote configuration.
  auto& services = ServicesOf(engine());
  if (services.hosted) services.hosted->CheckAndFixDependencies(std::move(check));
  else check(services.remoteConfig ? DependencyStatus::Available : DependencyStatus::UnavailableMissing);
}

void FirebaseManager::LoadFirebase() {
  IPushMessaging& push = *ServicesOf(engine()).push;
  push.EnableTokenRegistration();
  Ref<FirebaseManager> self = this;
  tokenSub_ = push.TokenReceived.Subscribe([self](const std::string& token) {
    if (self) self->myDeviceToken = token;
  });
  messageSub_ = push.MessageReceived.Subscribe([](const std::string&) {});
  fMessageInit = true;
  CargarDatosConfigRemoto();
}

void FirebaseManager::CargarDatosConfigRemoto() {
  Ref<FirebaseManager> self = this;
  ServicesOf(engine()).remoteConfig->SetDefaults({{kVersionAndroid, std::string("0")},
                                                  {kPartidasRate, std::int64_t{kPartidasRateDefault}},
                                                  {kGamePromotion, std::int64_t{kGamePromotionDefault}},
                                                  {kHintReward, std::int64_t{kHintRewardDefault}}},
                                                 [self] {
                                                   if (!self) return;
                                                   // Fetched only after the defaults are registered, so
                                                   // a failed fetch still leaves values to read.
                                                   ServicesOf(self->engine()).remoteConfig->Fetch([self](bool ok) {
                                                     if (self) self->FetchComplete(ok);
                                                   });
                                                 });
}

void FirebaseManager::FetchComplete(bool ok) {
  auto& config = *ServicesOf(engine()).remoteConfig;
  if (!ok) engine().log().Error("Fetch encountered an error.");
  // The outcome is taken from the fetch status; ok only adds a log line. Pending sets neither
  // flag, Failure sets RemoteConfigFailed, and Success goes on to activation.
  const FetchInfo info = config.LastFetch();
  switch (info.status) {
    case FetchInfo::Status::Pending: engine().log().Warning("Latest Fetch call still pending."); return;
    case FetchInfo::Status::Failure:
      RemoteConfigFailed = true;
      if (info.reason == FetchInfo::Reason::Throttled) engine().log().Error("Fetch throttled until " + info.throttledUntil);
      else if (info.reason == FetchInfo::Reason::Error) engine().log().Error("Fetch failed for unknown reason");
      return;
    case FetchInfo::Status::Success: break;
  }
  Ref<FirebaseManager> self = this;
  config.Activate([self, when = info.lastFetchTime](bool) {
    FirebaseManager* me = self.get();
    if (!me) return;
    // Set before the event is raised, so its handlers already see the configuration as loaded. The
    // result of Activate is not looked at.
    me->RemoteConfigLoaded = true;
    // Told once the values are really in use.
    me->engine().log().Infof("Remote data loaded and ready (last fetch time {}).", when);
    me->RemoteConfigActivated.Invoke();
  });
}

void FirebaseManager::SignInAnonymously() {
  auto shared = auth_;
  if (shared->pending.exchange(true)) return;  // one attempt at a time
  Logger* log = &engine().log();
  ServicesOf(engine()).auth->SignInAnonymously([shared, log](SignInResult result) {
    // The answer and SignInTimedOut both swap pending to false, and only the one that finds it
    // true may publish a state. If the time-out swaps first, this answer finds false and leaves
    // without touching userId or state.
    if (!shared->pending.exchange(false)) return;  // the time-out came first
    switch (result.outcome) {
      case SignInResult::Outcome::Cancelled:
        log->Error("SignInAnonymouslyAsync was canceled.");
        shared->state.store(enmEstadoFirebase::NoDisponible, std::memory_order_release);
        return;
      case SignInResult::Outcome::Faulted:
        log->Error("SignInAnonymouslyAsync encountered an error: " + result.error);
        shared->state.store(enmEstadoFirebase::NoDisponible, std::memory_order_release);
        return;
      case SignInResult::Outcome::Success:
        // Written before the release store, so a thread that reads Disponible through the acquire
        // load in AuthState also sees the complete id.
        shared->userId = result.userId;
        shared->state.store(enmEstadoFirebase::Disponible, std::memory_order_release);
        return;
    }
  });
}

void FirebaseManager::SignInTimedOut() {
  // False means the sign-in has already been answered or was never started, so its state stays as
  // it is.
  if (!auth_->pending.exchange(false)) return;
  engine().log().Error("SignInAnonymouslyAsync sin respuesta: se sigue sin identidad");
  auth_->state.store(enmEstadoFirebase::NoDisponible, std::memory_order_release);
}

void FirebaseManager::SetUserProp(const std::string& prop, const std::string& value) {
  // While the services are unavailable the property is dropped, not kept for later.
  if (Disponible()) ServicesOf(engine()).analytics->SetUserProperty(prop, value);
}

int FirebaseManager::RemoteInt(const std::string& key, int fallback) const {
  auto& config = ServicesOf(engine()).remoteConfig;
  // The fallback is for unavailable services only. With services up but nothing fetched, the
  // registered default answers instead: PartidasRate gives 10 then, and 5 when they are down.
  if (!Disponible() || !config) return fallback;
  // Clamped before narrowing: 3000000000 becomes 2147483647, where a bare cast would come out
  // negative.
  return static_cast<int>(std::clamp<std::int64_t>(config->GetInt(key), INT32_MIN, INT32_MAX));
}

int FirebaseManager::HintReward() const {
  const int reward = RemoteInt(kHintReward, kHintRewardFallback);
  // A remote 5 gives 5 hints, while 0 or -2 gives 3, so a watched video is never worth nothing.
  return reward > 0 ? reward : kHintRewardDefault;
}

std::string FirebaseManager::RemoteString(const std::string& key, const std::string& fallback) const {
  auto& config = ServicesOf(engine()).remoteConfig;
  if (!Disponible() || !config) return fallback;
  return config->GetString(key);
}

std::string FirebaseManager::UserID() const {
  // Checked before anything else, because userId may be read only once the state says it has been
  // written.
  if (AuthState() != enmEstadoFirebase::Disponible) return kSinUsuario;
  // The service's current id first: a match must name the identity its writes are signed with.
  const auto& auth = ServicesOf(engine()).auth;
  std::string current = auth ? auth->CurrentUserId() : std::string();
  if (!current.empty()) return current;
  // The id saved at sign-in serves when the service reports none; if that is empty too, the caller
  // gets the placeholder, not an empty string.
  return auth_->userId.empty() ? kSinUsuario : auth_->userId;
}

}  // namespace memoria
