#pragma once
// What the menus need from the system around them and that has no service of its own here yet:
// opening a web address, the share sheet, network reachability and the deck catalog's run of
// pending downloads. app/ (or a test) installs them; unset, addresses and shares are only kept
// in the lists below and logged, the network counts as present and a download run ends at once.
#include <functional>
#include <string>
#include <vector>

namespace memoria {

class Engine;

struct MenuHooks {
  std::function<void(const std::string& url)> openUrl;
  std::function<void(const std::string& text)> share;
  std::function<bool()> reachable;
  // True while a run of pending downloads is under way (the one at start-up, say).
  std::function<bool()> downloading;
  // Starts a run of pending downloads; `done` is called once it has ended.
  std::function<void(std::function<void()> done)> downloadPending;

  std::vector<std::string> opened;  // every address asked for, hooked or not
  std::vector<std::string> shared;
};

MenuHooks& MenuHooksOf(Engine& engine);
void OpenUrl(Engine& engine, const std::string& url);
void ShareText(Engine& engine, const std::string& text);
bool NetworkReachable(Engine& engine);

}  // namespace memoria
