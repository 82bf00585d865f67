#pragma once
// How large the window may be: --scale N, --scale auto, and a scale too large for the screen.

#include <cstdint>

// --scale auto.
inline constexpr int kAutoScale = 0;
inline constexpr int MinScale = 1;
inline constexpr int MaxScale = 8;

// The scale to use for a client area of ClientWidth x ClientHeight on a screen whose usable
// area is WorkWidth x WorkHeight: Requested when the window fits there, else (and for
// kAutoScale) the largest whole number up to MaxScale that fits, and 1 when none does. An
// unknown work area (0) leaves Requested as it is (kAutoScale: 1).
int FitWindowScale(int requested, int maxScale, int clientWidth, int clientHeight, int workWidth,
                   int workHeight);
