#pragma once
// The program's own icon, drawn in code: a full moon over a night sea. One design serves the
// window (32 x 32), the desktop's icon sizes (drawn by the build from MakeAppIcon) and the
// scalable icon (AppIconSvg), so that they all show the same picture.

#include <memory>
#include <string>

#include "platform/canvas/Bitmap.h"

// The icon at Size x Size pixels (1 or more). 32, the window's size, is the design's own grid;
// smaller sizes average several points a pixel, larger ones keep the moon's rim one pixel soft.
std::unique_ptr<platform::TBitmap> MakeAppIcon(int size = 32);

// The same design as an SVG document, for the desktop's scalable icon.
std::string AppIconSvg();
