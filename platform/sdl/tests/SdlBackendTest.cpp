// The SDL backend on SDL's dummy video driver: real SDL event queue and windows, no display.
#include "platform/sdl/SdlBackend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas/Bitmap.h"
#include "platform/components/DropFiles.h"

namespace platform {
namespace {

// Swallows every message, so the tests see only what the backend puts on its queue.
class TSink : public TWindow {
 public:
  void WndProc(TMessage&) override {}
};

class SdlBackendTest : public ::testing::Test {
 protected:
  // Forces SDL's dummy video driver, so windows and events exist without a display, and remembers
  // any driver the environment named so that TearDown can put it back; a backend that cannot start
  // skips the test instead of failing it.
  void SetUp() override {
    const char* before = std::getenv("SDL_VIDEODRIVER");
    hadDriver = before != nullptr;
    if (hadDriver) savedDriver = before;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    try {
      backend = CreateSdlBackend();
    } catch (const std::runtime_error& error) {
      GTEST_SKIP() << "SDL's dummy video driver is not available: " << error.what();
    }
  }
  void TearDown() override {
    // The backend is taken down first, while SDL_VIDEODRIVER still names the dummy driver, and
    // only then is the variable restored or removed.
    backend.reset();
    if (hadDriver) {
      setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1);
    } else {
      unsetenv("SDL_VIDEODRIVER");
    }
  }
  std::unique_ptr<TBackend> backend;
  bool hadDriver = false;
  std::string savedDriver;
};

// PostMessage keeps order even around a WM_QUIT in the middle, and it carries WParam, LParam and
// the target through unchanged.
TEST_F(SdlBackendTest, PostedMessagesComeBackInOrderAndWakeAWait) {
  TSink a, b;
  backend->PostMessage(TMessage{WM_USER + 1, 7, -9, &a});
  backend->PostMessage(TMessage{WM_QUIT, 0, 0, nullptr});
  backend->PostMessage(TMessage{WM_USER + 2, 0, 0, &b});

  backend->WaitMessage(INFINITE);  // returns at once: messages are pending

  TMessage m;
  ASSERT_TRUE(backend->PeekMessage(m));
  EXPECT_EQ(m.Msg, WM_USER + 1);
  EXPECT_EQ(m.WParam, 7u);
  EXPECT_EQ(m.LParam, -9);
  EXPECT_EQ(m.Target, &a);
  ASSERT_TRUE(backend->PeekMessage(m));
  EXPECT_EQ(m.Msg, WM_QUIT);
  ASSERT_TRUE(backend->PeekMessage(m));
  EXPECT_EQ(m.Target, &b);
  // All three messages were taken, so the queue is empty.
  EXPECT_FALSE(backend->PeekMessage(m));
}

TEST_F(SdlBackendTest, WindowInputBecomesMessagesForItsOwner) {
  TSink owner;
  auto window = backend->CreateNativeWindow(owner);
  window->SetBounds(10, 20, 320, 280);
  window->SetCaption("morvi");
  TBitmap picture;
  picture.SetSize(320, 280);
  window->SetVisible(true);
  window->Present(picture);
  TMessage m;
  // Drains whatever creating and showing the window queued, so the checks below see only the
  // events pushed here.
  while (backend->PeekMessage(m)) {
  }

  // The test does not know the window's SDL ID, so it tries IDs 1 to 99 and keeps the first window
  // found.
  SDL_Window* handle = SDL_GetWindowFromID(1);
  for (uint32_t id = 2; handle == nullptr && id < 100; ++id) handle = SDL_GetWindowFromID(id);
  ASSERT_NE(handle, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(handle), "morvi");
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.windowID = SDL_GetWindowID(handle);
  press.button.button = SDL_BUTTON_LEFT;
  // With clicks = 2 the left press is expected as WM_LBUTTONDBLCLK; the right press copies clicks
  // = 2 yet is expected as a plain WM_RBUTTONDOWN.
  press.button.clicks = 2;
  press.button.x = 30;
  press.button.y = 40;
  // Events pushed onto SDL's queue go through the same translation as real input; at scale 1 the
  // position 30,40 arrives in LParam unchanged.
  SDL_PushEvent(&press);
  SDL_Event right = press;
  right.button.button = SDL_BUTTON_RIGHT;
  SDL_PushEvent(&right);
  SDL_Event side = press;
  side.button.button = SDL_BUTTON_X1;
  SDL_PushEvent(&side);
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.windowID = press.button.windowID;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&close);

  ASSERT_TRUE(backend->PeekMessage(m));
  EXPECT_EQ(m.Msg, WM_LBUTTONDBLCLK);
  EXPECT_EQ(m.Target, &owner);
  EXPECT_EQ(LParamX(m.LParam), 30);
  EXPECT_EQ(LParamY(m.LParam), 40);
  ASSERT_TRUE(backend->PeekMessage(m));
  EXPECT_EQ(m.Msg, WM_RBUTTONDOWN) << "the right button is passed on as itself";
  EXPECT_EQ(LParamX(m.LParam), 30);
  ASSERT_TRUE(backend->PeekMessage(m)) << "the side buttons are not passed on";
  EXPECT_EQ(m.Msg, WM_CLOSE);
  EXPECT_EQ(m.Target, &owner);
}

// What a window shows, read back from its surface: the whole picture, each pixel a Scale x Scale
// block (and in full screen as large as whole numbers allow, centred on black); after a part of
// the picture has changed, that part anew and the rest as it was, even where the picture changed
// outside the part (which tells that only the part was written).
TEST_F(SdlBackendTest, WindowShowsThePictureAndThenOnlyTheChangedPart) {
  // The round shifts only red, and by 100 modulo 256, so every pixel of round 100 differs from the
  // same pixel of round 0.
  const auto colour = [](int x, int y, int round) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 7 + round), static_cast<uint8_t>(y * 9),
                                  static_cast<uint8_t>(x + y * 3)};
  };
  const auto paint = [&](TBitmap& picture, int top, int bottom, int round) {
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < picture.Width(); ++x) {
        const auto c = colour(x, y, round);
        uint8_t* p = picture.ScanLine(y) + 3 * x;
        // The bitmap stores each pixel as three bytes in blue, green, red order.
        p[0] = c[2];  // blue
        p[1] = c[1];
        p[2] = c[0];  // red
      }
    }
  };
  // The cases are scale 1 in a window, scale 3 in a window (each pixel becomes a 3 x 3 block), and
  // full screen at scale 1, where FitOnScreen decides the placement.
  for (const auto& [scale, fullScreen] : {std::pair{1, false}, {3, false}, {1, true}}) {
#ifdef _WIN32
    // Wine on an X server without a window manager leaves the window at its size; full screen
    // on Windows itself is not tested here.
    if (fullScreen) continue;
#endif
    // The old backend is released before the one with this case's scale is made, so two backends
    // never exist at once.
    backend.reset();
    backend = CreateSdlBackend(scale);
    TSink owner;
    auto window = backend->CreateNativeWindow(owner);
    window->SetBounds(0, 0, 32, 28);
    window->SetVisible(true);
    if (fullScreen) window->SetFullScreen(true);
    TBitmap picture;
    picture.SetSize(32, 28);
    paint(picture, 0, 28, 0);
    window->Present(picture);
    // Every row now differs from what was shown, yet only rows 20 to 23 are presented, so the
    // other rows must still show round 0.
    paint(picture, 0, 28, 100);  // all of it changes; rows 20 to 23 alone are presented
    window->PresentArea(picture, 0, 20, 32, 4);

    SDL_Window* handle = nullptr;
    for (uint32_t id = 1; handle == nullptr && id < 100; ++id) handle = SDL_GetWindowFromID(id);
    ASSERT_NE(handle, nullptr);
    SDL_Surface* surface = SDL_GetWindowSurface(handle);
    ASSERT_NE(surface, nullptr);
    // In a window the picture sits at the origin at the backend's scale; in full screen the
    // expected scale and offsets come from the same FitOnScreen the backend uses.
    const TScreenFit fit =
        fullScreen ? FitOnScreen(surface->w, surface->h, 32, 28) : TScreenFit{scale, 0, 0};
    ASSERT_EQ(fullScreen, surface->w > 32 * scale) << "the window covers the screen";
    const int bytes = surface->format->BytesPerPixel;
    // In full screen the check samples every third pixel in each direction to keep it short.
    for (int y = 0; y < surface->h; y += fullScreen ? 3 : 1) {
      for (int x = 0; x < surface->w; x += fullScreen ? 3 : 1) {
        Uint32 value = 0;
        // Copies one pixel of BytesPerPixel bytes into a Uint32, which SDL_GetRGB then decodes
        // using the surface's own format.
        std::memcpy(&value, static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * bytes,
                    static_cast<std::size_t>(bytes));
        std::array<uint8_t, 3> got{};
        SDL_GetRGB(value, surface->format, &got[0], &got[1], &got[2]);
        // Maps a surface pixel back to the picture: at scale 3, x = 95 gives px = 31 and y = 62
        // gives py = 20, which is inside the presented band, so round 100 is expected.
        const int px = (x - fit.Left) / fit.Scale;
        const int py = (y - fit.Top) / fit.Scale;
        // Anything left of, above, or beyond the 32 x 28 picture must be black.
        const bool inside = x >= fit.Left && y >= fit.Top && px < 32 && py < 28;
        const std::array<uint8_t, 3> expected = !inside
                                                    ? std::array<uint8_t, 3>{0, 0, 0}
                                                    : colour(px, py, py >= 20 && py < 24 ? 100 : 0);
        ASSERT_EQ(got, expected) << "scale " << scale << (fullScreen ? " full screen" : "")
                                 << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(SdlBackendTest, ADropBecomesOneMessageWithAllItsItems) {
  TSink owner;
  auto window = backend->CreateNativeWindow(owner);
  window->SetBounds(0, 0, 320, 280);
  window->SetVisible(true);
  TMessage m;
  while (backend->PeekMessage(m)) {
  }
  SDL_Window* handle = SDL_GetWindowFromID(1);
  for (uint32_t id = 2; handle == nullptr && id < 100; ++id) handle = SDL_GetWindowFromID(id);
  ASSERT_NE(handle, nullptr);
  const uint32_t id = SDL_GetWindowID(handle);
  // Each string is copied with SDL_strdup, because SDL's drop events expect their strings to come
  // from SDL's own allocator.
  const auto push = [&](uint32_t type, const char* data) {
    SDL_Event event{};
    event.type = type;
    event.drop.windowID = id;
    event.drop.file = data != nullptr ? SDL_strdup(data) : nullptr;
    SDL_PushEvent(&event);
  };
  // Everything between a BEGIN and its COMPLETE becomes one WM_DROPFILES; the non-ASCII path
  // checks that UTF-8 passes through unchanged.
  push(SDL_DROPBEGIN, nullptr);
  push(SDL_DROPFILE, "/home/reader/物語 の森");
  push(SDL_DROPFILE, "/tmp/b");
  push(SDL_DROPTEXT, "some text");
  push(SDL_DROPCOMPLETE, nullptr);
  push(SDL_DROPBEGIN, nullptr);  // a drop of nothing usable (a web link) is still a drop
  push(SDL_DROPCOMPLETE, nullptr);

  ASSERT_TRUE(backend->PeekMessage(m));
  EXPECT_EQ(m.Msg, WM_DROPFILES);
  EXPECT_EQ(m.Target, &owner);
  // WParam is a handle for TakeDroppedItems; taking the items a second time gives empty lists.
  const TDroppedItems items = TakeDroppedItems(m.WParam);
  EXPECT_EQ(items.Files, (std::vector<std::string>{"/home/reader/物語 の森", "/tmp/b"}));
  EXPECT_EQ(items.Texts, (std::vector<std::string>{"some text"}));
  EXPECT_TRUE(TakeDroppedItems(m.WParam).Files.empty()) << "the items are taken once";
  ASSERT_TRUE(backend->PeekMessage(m));
  EXPECT_EQ(m.Msg, WM_DROPFILES);
  // The second drop still produces a message, but both of its lists are empty.
  const TDroppedItems none = TakeDroppedItems(m.WParam);
  EXPECT_TRUE(none.Files.empty() && none.Texts.empty());
  EXPECT_FALSE(backend->PeekMessage(m));
}

}  // namespace
}  // namespace platform
