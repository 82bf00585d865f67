// The SDL backend on SDL's dummy video driver: real SDL event queue and windows, no display.
#include "platform/SdlBackend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/DropFiles.h"

namespace platform {
namespace {

// A window owner that ignores its messages; the tests only compare its address with each message's
// Target.
class TSink : public TWindow {
 public:
  void WndProc(TMessage&) override {}
};

class SdlBackendTest : public ::testing::Test {
 protected:
  // The dummy driver is named through the environment before the backend starts SDL, and any
  // earlier value is kept for TearDown, so later tests see the environment unchanged.
  void SetUp() override {
    const char* before = std::getenv("SDL_VIDEODRIVER");
    hadDriver = before != nullptr;
    if (hadDriver) savedDriver = before;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    try {
      backend = CreateSdlBackend();
    } catch (const std::runtime_error& error) {
      // CreateSdlBackend throws runtime_error when SDL cannot start this driver; the test is then
      // skipped instead of failed.
      GTEST_SKIP() << "SDL's dummy video driver is not available: " << error.what();
    }
  }
  void TearDown() override {
    // The backend is destroyed first, while the dummy driver is still the one named.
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

// Posted messages, WM_QUIT among them, come back through PeekMessage in posting order with all
// four fields intact, and a fourth peek finds the queue empty.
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
  // Drains whatever creating, showing and presenting the window queued, so the next peeks see only
  // the events pushed below.
  while (backend->PeekMessage(m)) {
  }

  SDL_Window* handle = SDL_GetWindowFromID(1);
  // The window is found by asking each id up to 99 in turn, and the first id that has a window is
  // taken as the backend's.
  for (uint32_t id = 2; handle == nullptr && id < 100; ++id) handle = SDL_GetWindowFromID(id);
  ASSERT_NE(handle, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(handle), "morvi");
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.windowID = SDL_GetWindowID(handle);
  press.button.button = SDL_BUTTON_LEFT;
  // Two clicks make the left press arrive as WM_LBUTTONDBLCLK rather than a plain button-down.
  press.button.clicks = 2;
  press.button.x = 30;
  press.button.y = 40;
  SDL_PushEvent(&press);
  // Same position and window, but the right button, which must yield no message: the next one
  // peeked is the close.
  SDL_Event right = press;
  right.button.button = SDL_BUTTON_RIGHT;
  SDL_PushEvent(&right);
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
  ASSERT_TRUE(backend->PeekMessage(m)) << "the right button is not passed on";
  EXPECT_EQ(m.Msg, WM_CLOSE);
  EXPECT_EQ(m.Target, &owner);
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
  // Each pushed event gets its own SDL_strdup copy of the text.
  const auto push = [&](uint32_t type, const char* data) {
    SDL_Event event{};
    event.type = type;
    event.drop.windowID = id;
    event.drop.file = data != nullptr ? SDL_strdup(data) : nullptr;
    SDL_PushEvent(&event);
  };
  push(SDL_DROPBEGIN, nullptr);
  // A path with non-ASCII characters and a space must come back byte for byte.
  push(SDL_DROPFILE, "/home/reader/物語 の森");
  push(SDL_DROPFILE, "/tmp/b");
  push(SDL_DROPTEXT, "some text");
  push(SDL_DROPCOMPLETE, nullptr);
  // A begin straight followed by a complete still yields a WM_DROPFILES, with no files and no
  // texts.
  push(SDL_DROPBEGIN, nullptr);  // a drop of nothing usable (a web link) is still a drop
  push(SDL_DROPCOMPLETE, nullptr);

  ASSERT_TRUE(backend->PeekMessage(m));
  EXPECT_EQ(m.Msg, WM_DROPFILES);
  EXPECT_EQ(m.Target, &owner);
  // WParam is a key to the drop's files and texts, each kept in arrival order; the first
  // TakeDroppedItems empties it.
  const TDroppedItems items = TakeDroppedItems(m.WParam);
  EXPECT_EQ(items.Files, (std::vector<std::string>{"/home/reader/物語 の森", "/tmp/b"}));
  EXPECT_EQ(items.Texts, (std::vector<std::string>{"some text"}));
  EXPECT_TRUE(TakeDroppedItems(m.WParam).Files.empty()) << "the items are taken once";
  ASSERT_TRUE(backend->PeekMessage(m));
  EXPECT_EQ(m.Msg, WM_DROPFILES);
  const TDroppedItems none = TakeDroppedItems(m.WParam);
  EXPECT_TRUE(none.Files.empty() && none.Texts.empty());
  // Both drops produced exactly one message each and nothing more.
  EXPECT_FALSE(backend->PeekMessage(m));
}

}  // namespace
}  // namespace platform
