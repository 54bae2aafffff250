/*
 * Checks a web address and hands it to the desktop's opener, run as a separate process. Open
 * refuses what IsWebAddress rejects, starts the program, and leaves a detached thread to collect
 * its exit status, so true means the opener started, not that a page appeared. The version and
 * store address come from build macros, with fallbacks when the build defines none.
 */
#include "platform/services/Device.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "engine/Log.h"

extern char** environ;

#ifndef MEMORIA_VERSION
#define MEMORIA_VERSION "0.0.0"
#endif
#ifndef MEMORIA_STORE_URL
#define MEMORIA_STORE_URL ""
#endif

namespace memoria {

std::string AppInfo::BuildVersion() { return MEMORIA_VERSION; }
std::string AppInfo::BuildStoreUrl() { return MEMORIA_STORE_URL; }

bool IsWebAddress(const std::string& url) {
  const bool scheme = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
  if (!scheme || url.size() > 2048) return false;
  const std::size_t host = url.find("://") + 3;
  if (host >= url.size()) return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

bool DesktopUrlOpener::Open(const std::string& url) {
  if (!IsWebAddress(url)) {
    log_.Warningf("Dirección rechazada (no es una dirección web): '{}'", url);
    return false;
  }
  // No shell: the address is the one argument of the opener, whatever it holds.
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) {
    log_.Warningf("No se pudo abrir '{}': {}", url, std::strerror(error));
    return false;
  }
  // Reap the opener without holding up the frame.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace memoria
