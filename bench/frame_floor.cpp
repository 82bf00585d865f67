// The floor under the player's idle cost: the least work one shimmering frame needs, done with
// nothing in between. A 320 x 280 window shows the picture once; then every 50 ms the shade's
// random walk darkens rows 200 to 239 of a kept copy of the picture straight into the window's
// surface, only those 40 rows go to the X server, and the thread sleeps on SDL's event wait until
// the next frame is due. The line of text never changes while a reader looks at one, so it costs
// nothing here either. bench/peer-figures runs this under the same Xvfb measuring as the players
// and reports its processor share as the floor.
//
// The only program outside platform/ that calls SDL itself: the player's own layers are what it
// measures against, so it must not go through them.
//
// Run: build/bench/frame_floor PICTURE.bmp [SECONDS]   (without SECONDS, until the window closes)

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 280;
constexpr int kBandTop = 200;
constexpr int kBandBottom = 240;
constexpr int kMinDepth = 30;
constexpr int kMaxDepth = 40;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: frame_floor PICTURE.bmp [SECONDS]\n");
    return 2;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 0;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "frame_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("frame floor", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, kWidth, kHeight, 0);
  SDL_Surface* loaded = SDL_LoadBMP(argv[1]);
  SDL_Surface* screen = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  if (loaded == nullptr || screen == nullptr) {
    std::fprintf(stderr, "frame_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
  SDL_BlitSurface(loaded, nullptr, screen, nullptr);
  SDL_FreeSurface(loaded);
  SDL_UpdateWindowSurface(window);

  // The band as the picture has it, in the surface's own pixel format; each frame shades a copy.
  const int bytes = screen->format->BytesPerPixel;
  if (bytes != 4) {
    std::fprintf(stderr, "frame_floor: needs a 32-bit surface, not %d bytes a pixel\n", bytes);
    return 1;
  }
  std::vector<uint32_t> band(static_cast<std::size_t>(kWidth) * (kBandBottom - kBandTop));
  for (int y = kBandTop; y < kBandBottom; ++y) {
    std::memcpy(&band[static_cast<std::size_t>(y - kBandTop) * kWidth],
                static_cast<uint8_t*>(screen->pixels) + y * screen->pitch, kWidth * 4);
  }
  std::array<std::array<std::array<uint8_t, 256>, kMaxDepth + 1>, kMaxDepth + 1> scale{};
  for (int d = kMinDepth; d <= kMaxDepth; ++d) {
    for (int n = 0; n <= kMaxDepth; ++n) {
      for (int c = 0; c < 256; ++c) scale[d][n][c] = static_cast<uint8_t>(n <= d ? c * n / d : c);
    }
  }

  std::minstd_rand random(12345);
  const SDL_Rect changed{0, kBandTop, kWidth, kBandBottom - kBandTop};
  const Uint64 start = SDL_GetTicks64();
  Uint64 last = start;
  for (bool running = true; running;) {
    const Uint64 now = SDL_GetTicks64();
    if (seconds > 0 && static_cast<double>(now - start) >= seconds * 1000) break;
    if (now - last > 50) {
      last = now;
      std::array<int, kWidth> depths{};
      int depth = kMinDepth + static_cast<int>(random() % 11);
      for (int x = 0; x < kWidth; ++x) {
        depth =
            std::min(kMaxDepth, std::max(kMinDepth, depth + static_cast<int>(random() % 3) - 1));
        depths[static_cast<std::size_t>(x)] = depth;
      }
      for (int y = kBandTop; y < kBandBottom; ++y) {
        const int n = kBandBottom - y;
        const uint32_t* from = &band[static_cast<std::size_t>(y - kBandTop) * kWidth];
        auto* to =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(screen->pixels) + y * screen->pitch);
        for (int x = 0; x < kWidth; ++x) {
          const auto& s = scale[static_cast<std::size_t>(depths[static_cast<std::size_t>(x)])]
                               [static_cast<std::size_t>(n)];
          const uint32_t p = from[x];
          to[x] = (p & 0xFF000000u) | uint32_t{s[p >> 16 & 0xFF]} << 16 |
                  uint32_t{s[p >> 8 & 0xFF]} << 8 | s[p & 0xFF];
        }
      }
      SDL_UpdateWindowSurfaceRects(window, &changed, 1);
    }
    SDL_Event event;
    const Uint64 due = last + 51;
    const Uint64 after = SDL_GetTicks64();
    const int wait = due > after ? static_cast<int>(due - after) : 0;
    if (SDL_WaitEventTimeout(&event, wait) != 0) {
      do {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
          running = false;
        }
      } while (SDL_PollEvent(&event) != 0);
    }
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
