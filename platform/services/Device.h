#pragma once
// What the game asks of the device it runs on: network reachability, opening a web address,
// sharing a text, the installed version and store listing, and the screen's keep-awake and
// frame-rate settings.
#include <atomic>
#include <string>

namespace memoria {

class Logger;

class INetwork {
 public:
  virtual ~INetwork() = default;
  virtual bool Reachable() const = 0;
};

// Reachability as a switch: on unless the player (--offline) or a test turns it off.
class SwitchNetwork : public INetwork {
 public:
  explicit SwitchNetwork(bool reachable = true) : reachable_(reachable) {}
  bool Reachable() const override { return reachable_; }
  void SetReachable(bool reachable) { reachable_ = reachable; }

 private:
  std::atomic<bool> reachable_;
};

class IUrlOpener {
 public:
  virtual ~IUrlOpener() = default;
  // False when the address was refused or no opener could be started.
  virtual bool Open(const std::string& url) = 0;
};

// Only web addresses pass: "http://" or "https://" followed by printable text without spaces.
bool IsWebAddress(const std::string& url);

// The desktop's opener (xdg-open), started directly with the address as its one argument.
class DesktopUrlOpener : public IUrlOpener {
 public:
  explicit DesktopUrlOpener(Logger& log) : log_(log) {}
  bool Open(const std::string& url) override;

 private:
  Logger& log_;
};

// Opens nothing.
class NoUrlOpener : public IUrlOpener {
 public:
  bool Open(const std::string&) override { return false; }
};

class IShare {
 public:
  virtual ~IShare() = default;
  // True when the text was handed on (the desktop copies it to the clipboard); the caller
  // tells the player.
  virtual bool Share(const std::string& text) = 0;
};

class NoShare : public IShare {
 public:
  bool Share(const std::string&) override { return false; }
};

// The installed app: its version (CMake's project version) and its store listing.
struct AppInfo {
  std::string version = BuildVersion();
  std::string storeUrl = BuildStoreUrl();
  static std::string BuildVersion();
  static std::string BuildStoreUrl();
};

class IDisplay {
 public:
  virtual ~IDisplay() = default;
  virtual void SetKeepAwake(bool awake) = 0;
  virtual void SetTargetFrameRate(int framesPerSecond) = 0;
};

// Keeps what it was told; a backend that can honour it reads it from here.
class DisplaySettings : public IDisplay {
 public:
  void SetKeepAwake(bool awake) override { keepAwake = awake; }
  void SetTargetFrameRate(int framesPerSecond) override { targetFrameRate = framesPerSecond; }
  bool keepAwake = false;
  int targetFrameRate = 0;  // 0: the backend's own
};

}  // namespace memoria
