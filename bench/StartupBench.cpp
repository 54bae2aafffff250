// Start-up of the game as a player meets it: process start to the first interactive frame of the
// main menu, through the splash with its services (embedded), at the normal 60 fps pacing. The
// game runs as a child under the offscreen video driver, played through `--script -`; after
// every frame-long wait the child is asked whether the menu's first button is up and takes
// taps. Median of 10 runs, for a first start (empty data folder: the decks download during the
// menu) and for a later start (the same data folder again).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "bench/BenchSupport.h"

extern char** environ;

namespace memoria::bench {
namespace {

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// One run of the game; the milliseconds from its start to the menu, or nothing.
std::optional<double> OneStart(const fs::path& data) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return std::nullopt;
  const std::string exe = MEMORIA_BENCH_GAME;
  std::vector<std::string> args = {exe, "--data-dir", data.string(), "--scene", "Splash", "--script", "-"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "LANG=es_ES.UTF-8"};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("SDL_VIDEODRIVER=", 0) && entry.rfind("SDL_AUDIODRIVER=", 0) && entry.rfind("LANG=", 0)) env.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const double start = NowMs();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    for (int fd : {in[0], in[1], out[0], out[1], null}) close(fd);
    execve(exe.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  std::string buffer;
  auto readLine = [&]() -> std::optional<std::string> {
    while (true) {
      if (const auto nl = buffer.find('\n'); nl != std::string::npos) {
        std::string line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        return line;
      }
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t n = read(out[0], chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
  };
  auto send = [&](const std::string& line) {
    const std::string text = line + "\n";
    return write(in[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
  };
  std::optional<double> menu;
  for (int poll = 0; poll < 2000 && !menu; ++poll) {
    if (!send("wait-real 0.001") || !readLine()) break;
    if (!send("inspect btnNiveles")) break;
    bool ready = false;
    while (auto line = readLine()) {
      if (line->rfind("{", 0) != 0) break;  // "ok" or "error: ..."
      const auto doc = nlohmann::json::parse(*line, nullptr, false);
      if (doc.is_object() && doc.value("path", "") == "btnNiveles")
        ready = doc.value("active", false) && doc.value("interactable", false);
    }
    if (ready) menu = NowMs() - start;
  }
  close(in[1]);
  int status = 0;
  const double giveUp = NowMs() + 10000;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (NowMs() > giveUp) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(5000);
  }
  close(out[0]);
  return menu;
}

void Report(const char* name, const char* key, std::vector<double> values) {
  const Stats s = Summarise(values);
  const double least = *std::min_element(values.begin(), values.end());
  std::printf("%-34s median %7.1f ms  min %7.1f  max %7.1f  (%zu runs)\n", name, s.median, least, s.max, values.size());
  std::printf("= %s %.1f\n", key, s.median);
}

}  // namespace
}  // namespace memoria::bench

int main() {
  using namespace memoria::bench;
  constexpr int kRuns = 10;
  std::vector<double> first, later;
  for (int i = 0; i < kRuns; ++i) {
    const fs::path data = MakeTempDir("startup");
    if (auto ms = OneStart(data)) first.push_back(*ms);
    if (auto ms = OneStart(data)) later.push_back(*ms);
    std::error_code ec;
    fs::remove_all(data, ec);
  }
  if (first.empty() || later.empty()) {
    std::fprintf(stderr, "memoria-bench-startup: the menu never came up\n");
    return 1;
  }
  std::printf("process start to the menu's first interactive frame (embedded services, 60 fps)\n");
  std::printf("the splash's own waits are 0.6 s; the aim is at most 0.2 s more\n");
  Report("first start (empty data folder)", "startup_menu_first_ms", first);
  Report("later start (data kept)", "startup_menu_ms", later);
  return 0;
}
