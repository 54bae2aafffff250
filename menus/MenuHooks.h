#pragma once
// What the menus ask of the device (through the world's services) and of the deck catalog's
// download run, which has no interface of its own yet: app/ or a test installs the two download
// hooks; unset, no run is under way and a run ends at once. Every address opened and text
// shared is also kept here, for tests and scripted runs.
#include <functional>
#include <string>
#include <vector>

namespace memoria {

class Engine;

struct MenuHooks {
  // True while a run of pending downloads is under way (the one at start-up, say).
  std::function<bool()> downloading;
  // Starts a run of pending downloads; `done` is called once it has ended.
  std::function<void(std::function<void()> done)> downloadPending;

  std::vector<std::string> opened;
  std::vector<std::string> shared;
};

MenuHooks& MenuHooksOf(Engine& engine);
void OpenUrl(Engine& engine, const std::string& url);
// True when the text was handed on (the desktop copies it to the clipboard).
bool ShareText(Engine& engine, const std::string& text);
bool NetworkReachable(Engine& engine);

}  // namespace memoria
