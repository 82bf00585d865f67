#pragma once
// The backend of the real program: SDL2 video for windows and input, SDL's event queue for
// messages, SDL_GetTicks64 for the clock, and a short tone on the default audio device for the
// beep. Error reports are the application's own boxes (MessageBox.h), on windows made here.

#include <memory>

#include "platform/components/Application.h"

namespace platform {

// Opens the display; raises std::runtime_error when SDL's video cannot start (no display).
// WindowScale (1 or more) enlarges what every window shows: a form keeps its client size, its
// window is WindowScale times as wide and high, each pixel is shown as a WindowScale x
// WindowScale block, and mouse positions are divided back, so forms never see the difference.
std::unique_ptr<TBackend> CreateSdlBackend(int windowScale = 1);

// Where a Width x Height picture goes on a full-screen Outer: enlarged by the largest whole
// number that fits (at least 1), centred; what is left around it is black.
struct TScreenFit {
  int Scale = 1;
  int Left = 0;
  int Top = 0;
};
TScreenFit FitOnScreen(int outerWidth, int outerHeight, int width, int height);

}  // namespace platform
