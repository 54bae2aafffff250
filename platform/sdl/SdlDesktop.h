#pragma once
// The desktop's side of the device services, through SDL: the share sheet is the clipboard,
// and keep-awake holds the screen saver off. Both do nothing before the video is started.
#include <functional>
#include <string>

#include "platform/services/Device.h"

namespace memoria {

class Logger;

class ClipboardShare : public IShare {
 public:
  explicit ClipboardShare(Logger& log) : log_(log) {}
  // The caller says on screen that the text was copied.
  bool Share(const std::string& text) override;

 private:
  Logger& log_;
};

class DesktopDisplay : public DisplaySettings {
 public:
  void SetKeepAwake(bool awake) override;
  // The frame rate asked for reaches the window's loop through `applyFrameRate` (0: its own).
  void SetTargetFrameRate(int framesPerSecond) override;
  // Connects the loop; a rate asked for before is applied at once.
  void ConnectFrameRate(std::function<void(int)> apply);

 private:
  std::function<void(int)> applyFrameRate_;
};

}  // namespace memoria
