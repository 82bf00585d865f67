#pragma once
// Blending a colour over another by a pixel's alpha, as pictures with see-through parts are
// drawn: in linear light, as libpng composes a PNG over a background, so that a picture blended
// over black shows exactly as it did when such pictures were only ever shown over black.

#include <cstdint>

namespace platform {

// Channel (an sRGB value) covering Under by Alpha (255: all of it), where Channel is the
// picture's own colour, not yet multiplied by its alpha.
uint8_t BlendChannel(uint8_t channel, uint8_t under, uint8_t alpha);

// The same for a channel already shown over black (its colour composed onto black by its alpha):
// what of Under shows through is added.
uint8_t AddUnder(uint8_t overBlack, uint8_t under, uint8_t alpha);

}  // namespace platform
