/*
 * Holds a component's timers and keeps its enable callbacks paired. Schedule stores a delayed call
 * with its due time and the frame it was made in; the engine's step calls RunDueInvokes to run
 * what has come due. ScheduledDue reports the same moments, plus the routines' own, so the loop
 * knows how long it can rest. The routine scheduler is made on first use, so the other methods
 * accept its absence.
 */
#include "engine/Component.h"

#include <algorithm>

#include "engine/Engine.h"

namespace memoria {

Component::~Component() { EndLife(); }

Transform& Component::transform() const { return owner_->transform(); }
Engine& Component::engine() const { return owner_->engine(); }

bool Component::isActiveAndEnabled() const { return enabled_ && !destroying_ && owner_->activeInHierarchy(); }

void Component::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  // Here only the flag changes; Engine::Wake or ActivationChanged reads it later and calls
  // OnEnable then.
  if (!owner_->activeInHierarchy() || !awoken_) return;
  if (value && !enabledCalled_) {
    enabledCalled_ = true;
    OnEnable();
  } else if (!value && enabledCalled_) {
    enabledCalled_ = false;
    OnDisable();
  }
}

RoutineScheduler& Component::Routines() {
  if (!routines_) {
    routines_ = std::make_unique<RoutineScheduler>(engine().time());
    routines_->SetErrorHandler([this](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        engine().log().Errorf("Rutina de '{}' terminó con error: {}", gameObject().name(), e.what());
      } catch (...) {
        engine().log().Errorf("Rutina de '{}' terminó con un error desconocido", gameObject().name());
      }
    });
  }
  return *routines_;
}

RoutineScheduler::Id Component::StartCoroutine(Routine routine) {
  // The object must be active, but enabled_ is not tested: a disabled component can still start
  // routines.
  if (destroying_ || !owner_->activeInHierarchy()) {
    engine().log().Warningf("No se puede iniciar una rutina en '{}': el objeto está inactivo", owner_->name());
    return 0;
  }
  return Routines().Start(std::move(routine));
}

void Component::StopCoroutine(RoutineScheduler::Id id) {
  if (routines_) routines_->Stop(id);
}

void Component::StopAllCoroutines() {
  if (routines_) routines_->StopAll();
}

bool Component::IsRunning(RoutineScheduler::Id id) const { return routines_ && routines_->Running(id); }

void Component::Schedule(std::string key, float delay, std::function<void()> action) {
  if (destroying_) return;
  // The frame number holds a call back until a later frame: with delay 0 in frame 10, it runs in
  // frame 11 at the earliest.
  invokes_.push_back({std::move(key), engine().time().time() + delay, engine().time().frameCount(), std::move(action)});
}

void Component::Cancel(const std::string& key) {
  // Entries from InvokeAction have an empty key, which KeyOf cannot produce, so cancelling by
  // method leaves them.
  std::erase_if(invokes_, [&](const PendingInvoke& p) { return p.key == key; });
}

bool Component::Pending(const std::string& key) const {
  return std::any_of(invokes_.begin(), invokes_.end(), [&](const PendingInvoke& p) { return p.key == key; });
}

void Component::ScheduledDue(Due& due) const {
  for (const PendingInvoke& p : invokes_) due.AtGame(p.due);
  if (routines_) routines_->NextDue(due);
}

void Component::RunDueInvokes() {
  if (invokes_.empty()) return;
  const double now = engine().time().time();
  const auto frame = engine().time().frameCount();
  // Take the due calls out first: an action may schedule or cancel others.
  std::vector<PendingInvoke> due;
  for (auto it = invokes_.begin(); it != invokes_.end();) {
    if (it->frame < frame && it->due <= now) {
      due.push_back(std::move(*it));
      it = invokes_.erase(it);
    } else {
      ++it;
    }
  }
  // Stable, so calls due at the same moment run in the order they were scheduled.
  std::stable_sort(due.begin(), due.end(), [](const PendingInvoke& a, const PendingInvoke& b) { return a.due < b.due; });
  auto life = LifeToken();
  for (auto& call : due) {
    // An action may end this component. The token is tested first because destroying_ cannot be
    // read once the object is gone.
    if (life.expired() || destroying_) return;
    call.action();
  }
}

}  // namespace memoria
