/*
 * Converts sRGB channel values to linear light and back, so that both blends work in linear light.
 * BlendChannel mixes a colour with the one under it by alpha; AddUnder adds the share of the under
 * colour that shows through a colour already composed over black. At alpha 255 or 0 both return
 * one input unchanged.
 */
#include "platform/pictures/AlphaBlend.h"

#include <array>
#include <cmath>

namespace platform {

namespace {

double Linear(uint8_t value) {
  // Built once, on the first call, for all 256 inputs.
  static const std::array<double, 256> table = [] {
    std::array<double, 256> values{};
    for (int i = 0; i < 256; ++i) {
      const double v = i / 255.0;
      values[static_cast<std::size_t>(i)] =
          v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return values;
  }();
  return table[value];
}

uint8_t Srgb(double linear) {
  if (linear <= 0) return 0;
  if (linear >= 1) return 255;
  const double v = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::lround(v * 255));
}

}  // namespace

uint8_t BlendChannel(uint8_t channel, uint8_t under, uint8_t alpha) {
  if (alpha == 255) return channel;
  if (alpha == 0) return under;
  const double a = alpha / 255.0;
  return Srgb(Linear(channel) * a + Linear(under) * (1 - a));
}

uint8_t AddUnder(uint8_t overBlack, uint8_t under, uint8_t alpha) {
  if (alpha == 255) return overBlack;
  if (alpha == 0) return under;
  // Example: overBlack 0, under 255, alpha 128 gives 1 × (1 − 128/255) ≈ 0.498 linear, which
  // becomes 187 in sRGB.
  return Srgb(Linear(overBlack) + Linear(under) * (1 - alpha / 255.0));
}

}  // namespace platform
