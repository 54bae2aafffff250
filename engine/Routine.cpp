/*
 * Parks coroutines on waits and resumes them when the wait is over. Each await_suspend writes into
 * the routine's promise what it waits for; Tick then walks from a task's root to its innermost
 * child, asks Ready about that promise and resumes that frame. Scheduler and routines share one
 * context by pointer, which is how a wait reads the clock and the phase. Resumed code may start or
 * stop routines, so tasks are looked up again by id after each resume.
 */
#include "engine/Routine.h"

#include "engine/FramePacing.h"
#include "engine/Time.h"

#include <vector>

namespace memoria {
namespace Wait {

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
  auto& p = h.promise();
  p.wait = Routine::WaitKind::Frame;
  p.frame = p.context->time->frameCount();
}

void EndOfFrame::await_suspend(Routine::Handle h) const noexcept {
  auto& p = h.promise();
  p.wait = Routine::WaitKind::EndOfFrame;
  // Awaited during the end of a frame, it means the end of the next one.
  const auto frame = p.context->time->frameCount();
  // Awaited in the Update of frame 10 this stores 10, so the same frame's end resumes it; awaited
  // in the end phase of frame 10 it stores 11.
  p.frame = p.context->phase == RoutinePhase::EndOfFrame ? frame + 1 : frame;
}

void Seconds::await_suspend(Routine::Handle h) const noexcept {
  auto& p = h.promise();
  p.wait = Routine::WaitKind::GameTime;
  p.frame = p.context->time->frameCount();
  // Ready also asks for a later frame, so zero or negative seconds still wait for the next frame's
  // Update.
  p.until = p.context->time->time() + seconds;
}

void RealSeconds::await_suspend(Routine::Handle h) const noexcept {
  auto& p = h.promise();
  p.wait = Routine::WaitKind::RealTime;
  p.frame = p.context->time->frameCount();
  p.until = p.context->time->realtimeSinceStartup() + seconds;
}

void Until::await_suspend(Routine::Handle h) noexcept {
  auto& p = h.promise();
  p.wait = Routine::WaitKind::Predicate;
  p.frame = p.context->time->frameCount();
  p.predicate = std::move(condition);
}

}  // namespace Wait

RoutineScheduler::Id RoutineScheduler::Start(Routine routine) {
  // Ids start at 1, so 0 can stand for no routine.
  if (!routine.Valid()) return 0;
  auto h = routine.handle();
  // Must be set before the first resume: the waits read the clock through it.
  h.promise().context = &context_;
  const Id id = ++lastId_;
  tasks_.push_back({id, std::move(routine)});
  // Started routines run at once until their first wait.
  const auto savedPhase = context_.phase;
  // Resumed through the copied handle, since the body may start other routines and make tasks_
  // reallocate.
  h.resume();
  context_.phase = savedPhase;
  for (std::size_t i = 0; i < tasks_.size(); ++i) {
    if (tasks_[i].id == id) {
      if (tasks_[i].root.Done()) Finish(i);
      break;
    }
  }
  return Running(id) ? id : 0;
}

void RoutineScheduler::Stop(Id id) {
  for (std::size_t i = 0; i < tasks_.size(); ++i) {
    if (tasks_[i].id == id) {
      // Erasing destroys the routine's frame, and with it a child being awaited, which lives
      // inside that frame.
      tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void RoutineScheduler::StopAll() {
  // Move out first: destroying frames may run destructors that touch the scheduler.
  auto doomed = std::move(tasks_);
  tasks_.clear();
}

bool RoutineScheduler::Running(Id id) const {
  for (const auto& t : tasks_)
    if (t.id == id) return true;
  return false;
}

bool RoutineScheduler::Ready(const Routine::promise_type& p) const {
  const Time& time = *context_.time;
  // Keeps a wait from ending in the frame it began.
  const bool laterFrame = time.frameCount() > p.frame;
  switch (p.wait) {
    case Routine::WaitKind::Ready: return context_.phase == RoutinePhase::Update;
    case Routine::WaitKind::Frame: return context_.phase == RoutinePhase::Update && laterFrame;
    case Routine::WaitKind::EndOfFrame: return context_.phase == RoutinePhase::EndOfFrame && time.frameCount() >= p.frame;
    case Routine::WaitKind::GameTime:
      return context_.phase == RoutinePhase::Update && laterFrame && time.time() >= p.until;
    case Routine::WaitKind::RealTime:
      return context_.phase == RoutinePhase::Update && laterFrame && time.realtimeSinceStartup() >= p.until;
    case Routine::WaitKind::Predicate:
      return context_.phase == RoutinePhase::Update && laterFrame && p.predicate && p.predicate();
    // A waiting parent is not resumed from here: the child's final awaiter marks it Ready and
    // hands control over.
    case Routine::WaitKind::Child: return false;
  }
  return false;
}

void RoutineScheduler::NextDue(Due& due) const {
  const Time& time = *context_.time;
  for (const auto& task : tasks_) {
    // The innermost child is the one waiting.
    Routine::Handle h = task.root.handle();
    while (h && h.promise().wait == Routine::WaitKind::Child && h.promise().child) h = h.promise().child;
    if (!h || h.done()) continue;
    const auto& p = h.promise();
    switch (p.wait) {
      case Routine::WaitKind::GameTime: due.AtGame(p.until); break;
      case Routine::WaitKind::RealTime: due.AtReal(p.until); break;
      case Routine::WaitKind::Ready: due.AtReal(time.realtimeSinceStartup()); break;
      default: due.Poll(time.realtimeSinceStartup()); break;
    }
  }
}

void RoutineScheduler::Finish(std::size_t index) {
  // Copied out before the erase destroys the promise that holds it. The handler runs last, when
  // the list is consistent again.
  std::exception_ptr error = tasks_[index].root.handle().promise().error;
  tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(index));
  if (error && onError_) onError_(error);
}

void RoutineScheduler::Tick(RoutinePhase phase) {
  context_.phase = phase;
  // Only routines that existed when the tick began are resumed; ids keep this safe while
  // routines start or stop others.
  std::vector<Id> ids;
  ids.reserve(tasks_.size());
  for (const auto& t : tasks_) ids.push_back(t.id);
  for (Id id : ids) {
    std::size_t index = tasks_.size();
    for (std::size_t i = 0; i < tasks_.size(); ++i)
      if (tasks_[i].id == id) index = i;
    // Stopped by a routine resumed earlier in this tick.
    if (index == tasks_.size()) continue;

    Routine::Handle innermost = tasks_[index].root.handle();
    while (innermost.promise().child) innermost = innermost.promise().child;
    if (!Ready(innermost.promise())) continue;
    innermost.promise().wait = Routine::WaitKind::Ready;
    // Cleared before the resume, because the routine may park on a new condition during it, and
    // clearing afterwards would wipe that one.
    innermost.promise().predicate = nullptr;
    innermost.resume();  // a finishing child hands control back to its parent by itself

    for (std::size_t i = 0; i < tasks_.size(); ++i) {
      if (tasks_[i].id == id) {
        if (tasks_[i].root.Done()) Finish(i);
        break;
      }
    }
  }
}

}  // namespace memoria
