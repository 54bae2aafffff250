/*
 * Hands three device settings to SDL or the window's loop: text for the clipboard, the screen
 * saver switch and the target frame rate.
 */
#include "platform/sdl/SdlDesktop.h"

#include <SDL.h>

#include "engine/Log.h"

namespace memoria {

bool ClipboardShare::Share(const std::string& text) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_SetClipboardText(text.c_str()) != 0) {
    log_.Warningf("No se pudo copiar al portapapeles: {}", SDL_GetError());
    return false;
  }
  return true;
}

void DesktopDisplay::SetKeepAwake(bool awake) {
  DisplaySettings::SetKeepAwake(awake);
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (awake) SDL_DisableScreenSaver();
  else SDL_EnableScreenSaver();
}

void DesktopDisplay::SetTargetFrameRate(int framesPerSecond) {
  DisplaySettings::SetTargetFrameRate(framesPerSecond);
  if (applyFrameRate_) applyFrameRate_(framesPerSecond);
}

void DesktopDisplay::ConnectFrameRate(std::function<void(int)> apply) {
  applyFrameRate_ = std::move(apply);
  // Delivers a rate held from before the callback was connected; zero or less is not passed, so
  // the loop keeps its own.
  if (applyFrameRate_ && targetFrameRate > 0) applyFrameRate_(targetFrameRate);
}

}  // namespace memoria
