#pragma once
// Writing a picture as a PNG file (for the icons the build draws).

#include <string>

#include "platform/canvas/Bitmap.h"

namespace platform {

// Writes Bitmap to FileName (UTF-8) as a 24-bit PNG; raises EInOutError naming the file when it
// cannot be written.
void SavePngFile(const TBitmap& bitmap, const std::string& fileName);

}  // namespace platform
