#include "platform/speech/SpeechDispatcher.h"

#include <libspeechd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>

namespace memoria {
namespace {

// Why there is no service to reach or to start; empty when there may be one: a socket already
// open, an address given, or the program on the path. Without one the library is not asked (it
// would only fail, and keep a little memory each time).
std::string NoService() {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (const char* address = std::getenv("SPEECHD_ADDRESS"); address && *address) {
    // A socket named by the address is there or not; the library would only fail on a missing one.
    const std::string given = address, unix = "unix_socket:";
    if (given.rfind(unix, 0) == 0 && !fs::exists(given.substr(unix.size()), ec)) return "speech-dispatcher is not running";
    return "";
  }
  for (const char* base : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
    if (const char* dir = std::getenv(base); dir && *dir && fs::exists(fs::path(dir) / "speech-dispatcher" / "speechd.sock", ec)) return "";
  if (const char* home = std::getenv("HOME"); home && *home && fs::exists(fs::path(home) / ".cache/speech-dispatcher/speechd.sock", ec))
    return "";
  if (const char* path = std::getenv("PATH")) {
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');)
      if (!dir.empty() && fs::exists(fs::path(dir) / "speech-dispatcher", ec)) return "";
  }
  return "speech-dispatcher is not installed";
}

bool HasVoice(SPDConnection* spd) {
  char** modules = spd_list_modules(spd);
  if (!modules) return true;  // an old service that cannot list them: let it try
  bool voice = false;
  for (char** m = modules; *m; ++m)
    if (std::string(*m) != "dummy") voice = true;
  free_spd_modules(modules);
  return voice;
}

}  // namespace

struct SpeechDispatcher::Connection {
  SPDConnection* spd = nullptr;
};

SpeechDispatcher::SpeechDispatcher(const std::string& client) {
  if (std::string why = NoService(); !why.empty()) {
    error_ = std::move(why);
    return;
  }
  char* error = nullptr;
  SPDConnection* spd = spd_open2(client.c_str(), "main", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
  if (spd) {
    connection_ = std::make_unique<Connection>();
    connection_->spd = spd;
    // Without an output module (speech-dispatcher-espeak-ng, say) only the dummy one answers,
    // with a canned message in English whatever is sent: that is no voice.
    if (!HasVoice(spd)) {
      error_ = "speech-dispatcher has no voice";
      spd_close(spd);
      connection_.reset();
    }
  } else {
    // The library's own message is long and technical (socket paths, autospawn); the settings
    // show this reason under the switch, so it stays one short line.
    error_ = "speech-dispatcher did not answer";
    std::free(error);
  }
}

SpeechDispatcher::~SpeechDispatcher() {
  if (connection_) spd_close(connection_->spd);
}

void SpeechDispatcher::Say(const std::string& text, bool interrupt) {
  if (!connection_ || text.empty()) return;
  if (interrupt) spd_cancel(connection_->spd);
  if (spd_say(connection_->spd, SPD_TEXT, text.c_str()) < 0) error_ = "speech-dispatcher refused the text";
}

}  // namespace memoria
