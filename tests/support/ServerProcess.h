#pragma once
// memoria-server as a child process on a free loopback port (`--port 0` is added), its port
// read from its "listening" log line. The rest of its log (standard error) is kept and drained
// so the server never blocks on a full pipe. Stopped with SIGTERM at the end unless killed first.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/SdlSupport.h"

extern char** environ;

namespace memoria::testing {

inline std::filesystem::path ServerExe() { return BuildDir() / "server" / "memoria-server"; }

class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> args, const std::filesystem::path& exe = ServerExe()) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    args.insert(args.begin(), exe.string());
    args.push_back("--port");
    args.push_back("0");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    log_ = fdopen(fds[0], "r");
    char line[4096];
    while (pid_ > 0 && log_ && std::fgets(line, sizeof line, log_)) {
      text_ += line;
      auto j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_object() && j.value("msg", "") == "listening") {
        port_ = j.value("port", 0);
        break;
      }
    }
    drain_ = std::thread([this] {
      char buffer[4096];
      while (log_ && std::fgets(buffer, sizeof buffer, log_)) {
        std::lock_guard lock(mutex_);
        text_ += buffer;
      }
    });
  }
  ~ServerProcess() {
    if (pid_ > 0) Kill(SIGTERM);
    drain_.join();
    if (log_) std::fclose(log_);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  std::uint16_t port() const { return static_cast<std::uint16_t>(port_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string log() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  // Sends `signal` and waits for the exit; the wait status.
  int Kill(int signal) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  FILE* log_ = nullptr;
  int port_ = 0;
  std::thread drain_;
  std::mutex mutex_;
  std::string text_;
};

}  // namespace memoria::testing
