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

}  // namespace memoria
