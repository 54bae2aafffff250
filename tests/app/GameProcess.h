#pragma once
// The real game binary as a child process with pipes, for tests that play it step by step
// through `--script -`. Reads give up after a generous limit so a stuck game fails the test
// instead of hanging it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace memoria::testing {

class GameProcess {
 public:
  GameProcess(const std::string& exe, const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const auto eq = entry.find('=');
      if (!env.contains(entry.substr(0, eq))) envText.push_back(entry);
    }
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
      std::vector<char*> argv{const_cast<char*>(exe.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (auto& e : envText) envp.push_back(e.data());
      envp.push_back(nullptr);
      execve(exe.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    errors_ = err[0];
    fcntl(errors_, F_SETFL, O_NONBLOCK);
  }
  ~GameProcess() {
    CloseInput();
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {fromChild_, errors_})
      if (fd >= 0) close(fd);
  }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  void Send(const std::string& line) {
    const std::string text = line + "\n";
    if (toChild_ >= 0 && write(toChild_, text.data(), text.size()) < 0) CloseInput();
  }
  void CloseInput() {
    if (toChild_ >= 0) close(toChild_);
    toChild_ = -1;
  }

  // The next line of standard output; nullopt at its end or after `limitSeconds`.
  std::optional<std::string> ReadLine(int limitSeconds = 120) {
    while (true) {
      if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      // Watch both pipes: a child blocked on a full error pipe would never answer.
      pollfd p[2] = {{fromChild_, POLLIN, 0}, {errorsEnded_ ? -1 : errors_, POLLIN, 0}};
      if (poll(p, 2, limitSeconds * 1000) <= 0) return std::nullopt;
      if (p[1].revents & (POLLIN | POLLHUP)) DrainErrors();
      if (!(p[0].revents & (POLLIN | POLLHUP))) continue;
      char chunk[4096];
      const ssize_t n = read(fromChild_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Sends one step and returns its answer.
  std::string Step(const std::string& line) {
    Send(line);
    return ReadLine().value_or("<no answer>");
  }

  // Waits for the exit; the exit code, or -1 when it was killed by a signal.
  int Wait() {
    CloseInput();
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    DrainErrors(true);
    while (ReadLine(1)) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& errors() const { return errorText_; }

 private:
  void DrainErrors(bool all = false) {
    char chunk[4096];
    while (true) {
      if (all) fcntl(errors_, F_SETFL, 0);
      const ssize_t n = read(errors_, chunk, sizeof chunk);
      if (n == 0) errorsEnded_ = true;
      if (n <= 0) break;
      errorText_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  bool exited_ = false;
  bool errorsEnded_ = false;
  int toChild_ = -1, fromChild_ = -1, errors_ = -1;
  std::string buffer_, errorText_;
};

}  // namespace memoria::testing
