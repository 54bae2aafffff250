#pragma once
// Resumable routines as C++20 coroutines. A routine is started on a component
// (Component::StartCoroutine), runs at once until its first wait, and is then resumed by the
// scene loop while its component lives. Destroying the component destroys the routine's frame
// without resuming it, so a routine never runs after its owner is gone.
//
//   Routine Blink() {
//     co_await Wait::Seconds(0.5f);          // game time: stands still while the time scale is 0
//     co_await Wait::RealSeconds(3);         // real time
//     co_await Wait::Until([&] { return ready; });
//     co_await OtherRoutine();               // runs a child routine to its end
//   }
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace memoria {

class Time;
struct Due;

enum class RoutinePhase { Update, EndOfFrame };

// What the scheduler tells a routine about the world it runs in.
struct RoutineContext {
  const Time* time = nullptr;
  RoutinePhase phase = RoutinePhase::Update;
};

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  enum class WaitKind { Ready, Frame, EndOfFrame, GameTime, RealTime, Predicate, Child };

  struct promise_type {
    RoutineContext* context = nullptr;
    WaitKind wait = WaitKind::Ready;
    std::int64_t frame = 0;       // frame the wait began (Frame) or may end (EndOfFrame)
    double until = 0;             // deadline of a timed wait
    std::function<bool()> predicate;
    Handle child;                 // innermost work when waiting for a child routine
    Handle parent;                // whom to resume when this routine ends
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(Handle h) noexcept {
        Handle parent = h.promise().parent;
        if (parent) {
          parent.promise().child = {};
          parent.promise().wait = WaitKind::Ready;
          return parent;
        }
        return std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };

  Routine() = default;
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool Valid() const { return static_cast<bool>(handle_); }
  bool Done() const { return !handle_ || handle_.done(); }
  Handle handle() const { return handle_; }

  // Awaiting a routine inside another runs it as a child; the parent resumes when it ends.
  struct ChildAwaiter;
  ChildAwaiter operator co_await() && noexcept;

 private:
  explicit Routine(Handle h) : handle_(h) {}
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

struct Routine::ChildAwaiter {
    Routine child;
    bool await_ready() const noexcept { return child.Done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept {
      auto& p = parent.promise();
      auto& c = child.handle_.promise();
      c.context = p.context;
      c.parent = parent;
      p.child = child.handle_;
      p.wait = WaitKind::Child;
      return child.handle_;  // start the child now, as a started routine runs until its first wait
    }
    void await_resume() {
      if (child.handle_ && child.handle_.promise().error) std::rethrow_exception(child.handle_.promise().error);
    }
  };

inline Routine::ChildAwaiter Routine::operator co_await() && noexcept { return ChildAwaiter{std::move(*this)}; }

// The waits a routine can await.
namespace Wait {

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

// Seconds of game time; stands still while the time scale is 0. Always lasts at least a frame.
struct Seconds {
  double seconds;
  explicit Seconds(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

// Seconds of real time, whatever the time scale. Always lasts at least a frame.
struct RealSeconds {
  double seconds;
  explicit RealSeconds(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

// Checked once per frame; resumes on the first frame the condition holds (not the current one).
struct Until {
  std::function<bool()> condition;
  explicit Until(std::function<bool()> c) : condition(std::move(c)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) noexcept;
  void await_resume() const noexcept {}
};

// The world's clocks, read from inside a routine without suspending it:
//   const Time& time = co_await Wait::Clock();
struct Clock {
  Routine::Handle self;
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Routine::Handle h) noexcept {
    self = h;
    return false;  // resume at once
  }
  const Time& await_resume() const noexcept { return *self.promise().context->time; }
};

}  // namespace Wait

// Runs the routines of one owner. Owned by a component; dropping it destroys every frame.
class RoutineScheduler {
 public:
  using Id = std::uint64_t;
  using ErrorHandler = std::function<void(std::exception_ptr)>;

  explicit RoutineScheduler(const Time& time) { context_.time = &time; }
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  // Runs the routine until its first wait; returns 0 when it already finished.
  Id Start(Routine routine);
  void Stop(Id id);
  void StopAll();
  bool Running(Id id) const;
  std::size_t Count() const { return tasks_.size(); }
  bool Empty() const { return tasks_.empty(); }

  // Resumes every routine whose wait is over for this phase.
  void Tick(RoutinePhase phase);
  // When the next wait may end: timed waits by their deadline, waits for a frame or a condition
  // at the polling rate of a still screen.
  void NextDue(Due& due) const;
  void SetErrorHandler(ErrorHandler handler) { onError_ = std::move(handler); }

 private:
  struct Task {
    Id id;
    Routine root;
  };
  bool Ready(const Routine::promise_type& p) const;
  void Finish(std::size_t index);

  RoutineContext context_;
  std::vector<Task> tasks_;
  Id lastId_ = 0;
  ErrorHandler onError_;
};

}  // namespace memoria
