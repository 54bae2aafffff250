// The game binary as a player meets it, run as a child process under the offscreen video
// driver and played through `--script -` (each step is answered on standard output once done):
//   start-up    process start to the answer of the first step after which a card of the board
//               exists; the board is drawn in the frame that creates it, before that answer
//   memory      peak resident set of a run that plays a 72-card level for a few seconds
//   idle CPU    CPU time of all the game's threads over 10 s of wall time on a still board, at
//               the normal 60 fps pacing
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "bench/BenchSupport.h"

extern char** environ;

namespace memoria::bench {
namespace {

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

class Child {
 public:
  Child(const std::string& exe, const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
        const fs::path& errorLog) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (!env.contains(entry.substr(0, entry.find('=')))) envText.push_back(entry);
    }
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int err = open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    startMs = NowMs();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      if (err >= 0) dup2(err, 2);
      for (int fd : {in[0], in[1], out[0], out[1], err})
        if (fd > 2) close(fd);
      execve(exe.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (err >= 0) close(err);
    toChild_ = in[1];
    fromChild_ = out[0];
  }
  ~Child() {
    CloseInput();
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fromChild_ >= 0) close(fromChild_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  double startMs = 0;

  std::optional<std::string> Step(const std::string& line, int limitSeconds = 60) {
    const std::string text = line + "\n";
    if (toChild_ < 0 || write(toChild_, text.data(), text.size()) < 0) return std::nullopt;
    return ReadLine(limitSeconds);
  }

  void CloseInput() {
    if (toChild_ >= 0) close(toChild_);
    toChild_ = -1;
  }

  // Ends the script and waits for the exit; the child's own resource use.
  std::optional<rusage> Finish(double* exitMs = nullptr) {
    CloseInput();
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, 0, &usage) != pid_) return std::nullopt;
    exited_ = true;
    if (exitMs) *exitMs = NowMs();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return usage;
  }

 private:
  std::optional<std::string> ReadLine(int limitSeconds) {
    while (true) {
      if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      pollfd p{fromChild_, POLLIN, 0};
      if (poll(&p, 1, limitSeconds * 1000) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t n = read(fromChild_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
  bool exited_ = false;
  std::string buffer_;
};

// CPU time of every thread of a live process, in milliseconds (scheduler nanoseconds).
std::optional<double> ProcessCpuMs(pid_t pid) {
  std::error_code ec;
  double total = 0;
  bool any = false;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
    const auto text = ReadText(task.path() / "schedstat");
    if (!text) continue;
    total += std::strtod(text->c_str(), nullptr) / 1e6;
    any = true;
  }
  return any ? std::optional<double>(total) : std::nullopt;
}

// The peak resident set of the process image after exec, in KiB.
std::optional<long> PeakRssKiB(pid_t pid) {
  const auto text = ReadText(fs::path("/proc") / std::to_string(pid) / "status");
  if (!text) return std::nullopt;
  const auto at = text->find("VmHWM:");
  if (at == std::string::npos) return std::nullopt;
  return std::strtol(text->c_str() + at + 6, nullptr, 10);
}

double CpuMs(const rusage& u) {
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

struct Options {
  std::string game = MEMORIA_BENCH_GAME;
  fs::path assets = MEMORIA_BENCH_ASSETS;
  int runs = 7;
  double idleSeconds = 10;
  double playSeconds = 5;
  bool dummyAudio = true;  // also measure idle with an open (dummy) audio device
};

class Bench {
 public:
  explicit Bench(const Options& o) : o_(o) {}

  bool Prepare() {
    work_ = MakeTempDir("process");
    if (work_.empty()) return false;
    const LadderChoice ladder = ChooseLadderLevel(o_.assets);
    description_ = ladder.Describe();
    if (ladder.shippedNumber > 0) {
      assets_ = o_.assets;
      nivel_ = ladder.shippedNumber;
      return true;
    }
    // No 72-card level shipped yet: a copy of the resources (links) with our own list.
    assets_ = work_ / "assets";
    std::error_code ec;
    fs::create_directories(assets_, ec);
    for (const auto& entry : fs::directory_iterator(o_.assets, ec))
      if (entry.path().filename() != "Niveles") fs::create_directory_symlink(entry.path(), assets_ / entry.path().filename(), ec);
    fs::create_directory_symlink(o_.assets.parent_path() / "content", work_ / "content", ec);
    WriteText(assets_ / "Niveles/LevelList.json", LevelListJson({ladder.level}));
    nivel_ = 1;
    return true;
  }
  ~Bench() {
    std::error_code ec;
    if (!work_.empty()) fs::remove_all(work_, ec);
  }

  const std::string& description() const { return description_; }

  std::unique_ptr<Child> Launch(const std::string& tag, bool fixedDt, std::map<std::string, std::string> env = {}) {
    const fs::path run = work_ / tag;
    fs::create_directories(run);
    std::vector<std::string> args = {"--assets", assets_.string(), "--data-dir", (run / "data").string(), "--seed", "42",
                                     "--scene", "Progresivo", "--param", "t_juego=normal", "--param",
                                     "nivel=" + std::to_string(nivel_), "--script", "-"};
    if (fixedDt) args.push_back("--fixed-dt");
    env["SDL_VIDEODRIVER"] = "offscreen";
    lastErrors_ = run / "stderr.txt";
    auto child = std::make_unique<Child>(o_.game, args, env, lastErrors_);
    return child->started() ? std::move(child) : nullptr;
  }

  struct BoardSeen {
    double firstAnswerMs = 0;  // the first step answered: window and scene built, no frame yet
    double cardsMs = 0;  // the frame that creates the cards: they are not yet fitted to the screen
    double boardMs = 0;  // the next frame, which shows the board laid out
    int frames = 0;
  };
  // One frame per step until a card exists; times from the process start.
  std::optional<BoardSeen> WaitForBoard(Child& child) {
    BoardSeen seen;
    for (int i = 0; i < 600; ++i) {
      const auto answer = child.Step("print-text Carta_0_0");
      if (!answer) return std::nullopt;
      if (i == 0) seen.firstAnswerMs = NowMs() - child.startMs;
      if (answer->find("has no text") != std::string::npos) {  // the card is there (it has no text)
        seen.cardsMs = NowMs() - child.startMs;
        if (child.Step("wait 0.01") != "ok") return std::nullopt;
        seen.boardMs = NowMs() - child.startMs;
        ++seen.frames;
        return seen;
      }
      if (child.Step("wait 0.01") != "ok") return std::nullopt;
      ++seen.frames;
    }
    return std::nullopt;
  }

  void Fail(const std::string& what) {
    fmt::print(stderr, "{} failed; the game said:\n", what);
    if (const auto text = ReadText(lastErrors_)) fmt::print(stderr, "{}\n", text->substr(text->size() > 2000 ? text->size() - 2000 : 0));
  }

  struct StartUp {
    std::vector<double> ready, cards, board;
    int frames = 0;
  };
  std::optional<StartUp> MeasureStartUp(bool fixedDt) {
    StartUp s;
    for (int i = 0; i < o_.runs; ++i) {
      auto child = Launch(fmt::format("start-{}-{}", fixedDt ? "fixed" : "paced", i), fixedDt);
      const auto seen = child ? WaitForBoard(*child) : std::nullopt;
      if (!seen || !child->Finish()) {
        Fail("start-up run");
        return std::nullopt;
      }
      s.ready.push_back(seen->firstAnswerMs);
      s.cards.push_back(seen->cardsMs);
      s.board.push_back(seen->boardMs);
      s.frames = seen->frames;
    }
    return s;
  }

  struct Memory {
    double hwmMiB = 0, maxrssMiB = 0;
    int taps = 0;
  };
  // Turns cards across the board at a player's pace for a few seconds of real time.
  std::optional<Memory> MeasureMemory() {
    auto child = Launch("memory", false);
    if (!child || !WaitForBoard(*child)) {
      Fail("memory run");
      return std::nullopt;
    }
    Memory m;
    const double until = NowMs() + o_.playSeconds * 1000;
    for (int k = 0; NowMs() < until; ++k) {
      const int cell = (k * 7) % 72;
      if (child->Step(fmt::format("tap-object Carta_{}_{}", cell % 8, cell / 8)) != "ok" || child->Step("wait 0.15") != "ok") {
        Fail("memory run");
        return std::nullopt;
      }
      ++m.taps;
    }
    const auto hwm = PeakRssKiB(child->pid());
    const auto usage = child->Finish();
    if (!usage || !hwm) {
      Fail("memory run");
      return std::nullopt;
    }
    m.hwmMiB = static_cast<double>(*hwm) / 1024;
    m.maxrssMiB = static_cast<double>(usage->ru_maxrss) / 1024;
    return m;
  }

  struct Idle {
    double windowPercent = 0;  // over the still-board window only
    double wholeRunPercent = 0;  // rusage of the whole run over its wall time
    double windowSeconds = 0;
  };
  std::optional<Idle> MeasureIdle(const std::string& tag, std::map<std::string, std::string> env) {
    auto child = Launch(tag, false, std::move(env));
    if (!child || !WaitForBoard(*child) || child->Step("wait 1") != "ok") {
      Fail("idle run");
      return std::nullopt;
    }
    const auto cpu0 = ProcessCpuMs(child->pid());
    const double t0 = NowMs();
    if (child->Step(fmt::format("wait-real {}", o_.idleSeconds), static_cast<int>(o_.idleSeconds) + 60) != "ok") {
      Fail("idle run");
      return std::nullopt;
    }
    const double t1 = NowMs();
    const auto cpu1 = ProcessCpuMs(child->pid());
    double exitMs = 0;
    const auto usage = child->Finish(&exitMs);
    if (!usage || !cpu0 || !cpu1) {
      Fail("idle run");
      return std::nullopt;
    }
    Idle idle;
    idle.windowSeconds = (t1 - t0) / 1000;
    idle.windowPercent = 100 * (*cpu1 - *cpu0) / (t1 - t0);
    idle.wholeRunPercent = 100 * CpuMs(*usage) / (exitMs - child->startMs);
    return idle;
  }

 private:
  const Options& o_;
  fs::path work_, assets_, lastErrors_;
  std::string description_;
  int nivel_ = 1;
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--game" && (v = next())) o.game = v;
    else if (a == "--assets" && (v = next())) o.assets = v;
    else if (a == "--runs" && (v = next())) o.runs = std::max(1, std::atoi(v));
    else if (a == "--idle-seconds" && (v = next())) o.idleSeconds = std::atof(v);
    else if (a == "--play-seconds" && (v = next())) o.playSeconds = std::atof(v);
    else if (a == "--no-dummy-audio") o.dummyAudio = false;
    else {
      fmt::print(stderr,
                 "usage: {} [--game EXE] [--assets DIR] [--runs N] [--idle-seconds S] [--play-seconds S] [--no-dummy-audio]\n",
                 argv[0]);
      return false;
    }
  }
  return true;
}

int Run(const Options& o) {
  Bench bench(o);
  if (!bench.Prepare()) {
    fmt::print(stderr, "cannot prepare a temporary folder\n");
    return 1;
  }
  fmt::print("game {}\n{}\n\n", o.game, bench.description());

  const auto fixed = bench.MeasureStartUp(true);
  const auto paced = bench.MeasureStartUp(false);
  const auto memory = bench.MeasureMemory();
  const auto idle = bench.MeasureIdle("idle", {});
  // A plain flag and value rather than an optional: g++ 12 warns falsely on the optional here.
  Bench::Idle idleAudio;
  bool haveIdleAudio = false;
  if (o.dummyAudio)
    if (const auto measured = bench.MeasureIdle("idle-audio", {{"SDL_AUDIODRIVER", "dummy"}})) {
      idleAudio = *measured;
      haveIdleAudio = true;
    }
  if (!fixed || !paced || !memory || !idle) return 1;

  auto range = [](const std::vector<double>& v) {
    const Stats s = Summarise(v);
    return fmt::format("{:.1f} ms median ({} runs, max {:.1f})", s.median, s.count, s.max);
  };
  fmt::print("start-up to the first frame with the board, frames as fast as they go (--fixed-dt): {}\n", range(fixed->board));
  fmt::print("  the frame before, which creates the cards unfitted (drawn at their unscaled size): {}\n", range(fixed->cards));
  fmt::print("  the first step answered, before any frame (window, resources, scene built): {}\n", range(fixed->ready));
  fmt::print("start-up to the first frame with the board, 60 fps pacing as a player runs it:    {}\n", range(paced->board));
  fmt::print("  frames until the board showed laid out: {}\n", fixed->frames);
  fmt::print("peak resident memory after playing {:.0f} s ({} taps): {:.1f} MiB (VmHWM), ru_maxrss {:.1f} MiB\n",
             o.playSeconds, memory->taps, memory->hwmMiB, memory->maxrssMiB);
  fmt::print("idle CPU on a still board, {:.1f} s at 60 fps: {:.2f}% of a core (whole run incl. start-up: {:.2f}%)\n",
             idle->windowSeconds, idle->windowPercent, idle->wholeRunPercent);
  if (haveIdleAudio)
    fmt::print("  with an open audio device (SDL_AUDIODRIVER=dummy): {:.2f}% (whole run {:.2f}%)\n", idleAudio.windowPercent,
               idleAudio.wholeRunPercent);

  const double startUp = Summarise(paced->board).median;
  fmt::print("\n= startup_ms {:.1f}\n= startup_fixed_dt_ms {:.1f}\n= peak_rss_mib {:.1f}\n= idle_cpu_percent {:.2f}\n", startUp,
             Summarise(fixed->board).median, memory->hwmMiB, idle->windowPercent);
  if (haveIdleAudio) fmt::print("= idle_cpu_audio_percent {:.2f}\n", idleAudio.windowPercent);
  // Targets: ten times sooner than 3.1 s, five times lighter than 262 MiB, no more than 1.2%.
  fmt::print("start-up {:.0f} ms against 310 ms: {}; memory {:.1f} MiB against 52.4 MiB: {}; idle {:.2f}% against 1.2%: {}\n",
             startUp, startUp <= 310 ? "met" : "MISSED", memory->hwmMiB, memory->hwmMiB <= 52.4 ? "met" : "MISSED",
             idle->windowPercent, idle->windowPercent <= 1.2 ? "met" : "MISSED");
  return 0;
}

}  // namespace
}  // namespace memoria::bench

int main(int argc, char** argv) {
  memoria::bench::Options options;
  if (!memoria::bench::ParseOptions(argc, argv, options)) return 2;
  return memoria::bench::Run(options);
}
