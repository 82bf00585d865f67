/*
 * Picks a window scale that fits the screen's work area: the request when it fits, otherwise the
 * largest scale found by stepping down one at a time.
 */
#include "app/reader/WindowScale.h"

int FitWindowScale(int requested, int maxScale, int clientWidth, int clientHeight, int workWidth,
                   int workHeight) {
  if (workWidth <= 0 || workHeight <= 0 || clientWidth <= 0 || clientHeight <= 0) {
    return requested == kAutoScale ? 1 : requested;
  }
  const auto fits = [&](int scale) {
    // Widened to 64 bits so that a large client size times the scale cannot overflow int.
    return int64_t{clientWidth} * scale <= workWidth && int64_t{clientHeight} * scale <= workHeight;
  };
  if (requested != kAutoScale && fits(requested)) return requested;
  int scale = requested == kAutoScale ? maxScale : requested;
  while (scale > 1 && !fits(scale)) --scale;
  return scale < 1 ? 1 : scale;
}
