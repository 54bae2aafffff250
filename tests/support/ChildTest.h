#pragma once
// This test program started again as a child that runs one test (usually a disabled one, which
// only such a child runs), with variables of its own added to its environment. Its output goes
// to /dev/null.
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace memoria::testing {

inline pid_t SpawnChildTest(const std::string& test, const std::map<std::string, std::string>& variables) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!variables.contains(entry.substr(0, entry.find('=')))) environment.push_back(entry);
  }
  for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=" + test, disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {const_cast<char*>(exe.c_str()), filter.data(), disabled.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  if (posix_spawn(&child, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) child = -1;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// Runs the child to its end; its wait status, or -1 when it could not start.
inline int RunChildTest(const std::string& test, const std::map<std::string, std::string>& variables) {
  const pid_t child = SpawnChildTest(test, variables);
  if (child < 0) return -1;
  int status = 0;
  return ::waitpid(child, &status, 0) == child ? status : -1;
}

}  // namespace memoria::testing
