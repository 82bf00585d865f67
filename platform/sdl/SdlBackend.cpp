#include "platform/sdl/SdlBackend.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio/AudioSubsystem.h"
#include "platform/canvas/Bitmap.h"
#include "platform/components/DropFiles.h"
#include "platform/components/Input.h"
#include "platform/sdl/SdlKeys.h"
#include "platform/sdl/WindowSystem.h"
#include "platform/text/Cp932.h"

namespace platform {

namespace {

class TSdlBackend;

class TSdlWindow : public TNativeWindow {
 public:
  TSdlWindow(TSdlBackend& backend, TWindow& owner, int scale);
  ~TSdlWindow() override;

  void SetBounds(int left, int top, int clientWidth, int clientHeight) override;
  TFrameExtents Frame() const override;
  void SetCaption(const std::string& caption) override;
  void SetStyle(bool bordered, bool resizable) override;
  void SetIcon(const TBitmap& icon) override;
  void SetVisible(bool visible) override;
  void Present(const TBitmap& image) override;
  void PresentArea(const TBitmap& image, int left, int top, int width, int height) override;
  void SetFullScreen(bool on) override;
  int ResizedScale() const override;

  SDL_Window* Handle() const { return window_; }
  TWindow& Owner() const { return owner_; }
  // True once, when another program has destroyed the window: it is then to close as if asked.
  bool TakeGone();
  // True once, when the system has taken the window out of full screen by itself (a browser's
  // Escape): the form is then to follow.
  bool TakeLeftFullScreen();
  // A mouse position in the window's pixels as a client-area position packed like lParam.
  int64_t ToClient(int x, int y) const;

 private:
  // Where the picture lies on the window's surface, and the surface it was last shown on.
  struct TLayout {
    const SDL_Surface* Surface = nullptr;
    int SurfaceWidth = 0, SurfaceHeight = 0;
    int Width = 0, Height = 0;  // the picture's
    int Scale = 1, Left = 0, Top = 0;
    friend bool operator==(const TLayout&, const TLayout&) = default;
  };
  void Show(const TBitmap& image, int left, int top, int width, int height, bool whole);
  // Full screen, a maximized window, or one the user made large (or small) enough for another
  // whole number than the form's scale: the picture is then fitted by whole numbers and
  // centred, black around it. A window made only a little larger keeps the picture where it
  // always was, at the top-left.
  bool Fitted(int width, int height) const {
    if (fullScreen_) return true;
    if (width == clientWidth_ * scale_ && height == clientHeight_ * scale_) return false;
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0 ||
           FitOnScreen(width, height, clientWidth_, clientHeight_).Scale != scale_;
  }

  TSdlBackend& backend_;
  TWindow& owner_;
  SDL_Window* window_ = nullptr;
  TLayout shown_;  // as the last picture was shown; a Surface of null: show all again
  int left_ = 0;
  int top_ = 0;
  int scale_ = 1;  // each client pixel is shown as a scale x scale block
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  bool fullScreen_ = false;
  bool goneTold_ = false;
  bool coveringScreen_ = false;  // full screen done here, without a window manager
};

class TSdlBackend : public TBackend {
 public:
  explicit TSdlBackend(int windowScale);
  ~TSdlBackend() override;

  uint64_t Ticks() override { return SDL_GetTicks64(); }
  bool PeekMessage(TMessage& message) override;
  void WaitMessage(uint64_t timeoutMs) override;
  void PostMessage(const TMessage& message) override;
  void Beep() override;
  std::unique_ptr<TNativeWindow> CreateNativeWindow(TWindow& owner) override;
  // With a video driver that shows nothing (dummy, offscreen) nobody could answer a box, and its
  // modal loop would wait for ever: the report's stderr line is all there is. Where no second
  // window can be had (the web page), the report is shown without one.
  bool ShowMessageBox(const std::string& title, const std::string& text, TNativeWindow*) override {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr &&
        (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) {
      return true;
    }
    return ShowReportElsewhere(Cp932ToUtf8(title), Cp932ToUtf8(text));
  }
  int ScreenWidth() override { return ScreenBounds().w; }
  int ScreenHeight() override { return ScreenBounds().h; }
  int WorkAreaWidth() override { return UsableBounds().w; }
  int WorkAreaHeight() override { return UsableBounds().h; }
  void SetWindowScale(int scale) override { windowScale_ = std::max(scale, 1); }
  void SetCursorVisible(bool visible) override {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  }
  // SDL serves both X selections from the window's thread while the program runs (a clipboard
  // manager keeps them after it ends). The primary selection came with SDL 2.26; Windows has
  // none, and SDL says so with an error there.
  bool SetClipboardText(const std::string& text) override {
    if (SetSystemClipboardText(text)) return true;
    bool taken = SDL_SetClipboardText(text.c_str()) == 0;
#if SDL_VERSION_ATLEAST(2, 26, 0)
    taken = SDL_SetPrimarySelectionText(text.c_str()) == 0 || taken;
#endif
    return taken;
  }

  void Register(uint32_t windowId, TSdlWindow* window) {
    windows_[windowId] = window;
  }
  void Unregister(uint32_t windowId) {
    windows_.erase(windowId);
  }

 private:
  bool Translate(const SDL_Event& event, TMessage& message);
  bool TranslateDrop(const SDL_Event& event, TMessage& message);
  TWindow* OwnerOf(uint32_t windowId) const;
  int64_t ClientPosition(uint32_t windowId, int x, int y) const;
  static SDL_Rect ScreenBounds();
  static SDL_Rect UsableBounds();
  void PauseIdleBeep();
  int XConnection();
  // What became of a window behind SDL's back (another program destroyed it, the system left
  // full screen) as a message for its form; false when nothing did.
  bool TakeWindowChange(TMessage& message);

  int windowScale_ = 1;
  uint32_t postedEvent_ = 0;
  std::deque<TMessage> posted_;  // messages posted and not yet taken, oldest first
  bool haveWaited_ = false;      // an event taken by WaitMessage, to be handed out next
  SDL_Event waited_{};
  std::optional<int> xConnection_;  // the X server's socket (-1: not X11), once a window tells
  std::unordered_map<uint32_t, TSdlWindow*> windows_;
  std::unordered_map<uint32_t, TDroppedItems> drops_;  // drops under way, by window
  bool audioTried_ = false;
  bool audioStarted_ = false;
  SDL_AudioDeviceID beepDevice_ = 0;
  std::vector<int16_t> tone_;
};

// ---- TSdlWindow

TSdlWindow::TSdlWindow(TSdlBackend& backend, TWindow& owner, int scale)
    : backend_(backend), owner_(owner), scale_(std::max(scale, 1)) {
  window_ = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                             SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) {
    throw std::runtime_error(std::string("cannot create a window: ") + SDL_GetError());
  }
  backend_.Register(SDL_GetWindowID(window_), this);
}

TSdlWindow::~TSdlWindow() {
  backend_.Unregister(SDL_GetWindowID(window_));
  DestroyWindow(window_);
}

bool TSdlWindow::TakeGone() {
  if (goneTold_ || !WindowGone(window_)) return false;
  goneTold_ = true;
  std::fprintf(stderr, "morvi: another program destroyed the window; the player closes\n");
  return true;
}

bool TSdlWindow::TakeLeftFullScreen() {
  if (!fullScreen_ || coveringScreen_ || !FullScreenLeftBySystem(window_)) return false;
  fullScreen_ = false;
  shown_ = TLayout{};
  return true;
}

void TSdlWindow::SetBounds(int left, int top, int clientWidth, int clientHeight) {
  left_ = left;
  top_ = top;
  clientWidth_ = std::max(clientWidth, 0);
  clientHeight_ = std::max(clientHeight, 0);
  // SDL refuses an empty window; a 0-pixel client area becomes 1 pixel on screen.
  const int width = std::max(clientWidth_ * scale_, 1);
  const int height = std::max(clientHeight_ * scale_, 1);
  int oldWidth = 0, oldHeight = 0;
  SDL_GetWindowSize(window_, &oldWidth, &oldHeight);
  if (width != oldWidth || height != oldHeight) {
    SDL_SetWindowSize(window_, width, height);
    // SDL takes the new size at once and then drops the system's confirmation as no change;
    // the next picture is shown whole on the surface of the new size.
    shown_ = TLayout{};
  }
  // A window the user may resize never gets smaller than the picture.
  SDL_SetWindowMinimumSize(window_, std::max(clientWidth_, 1), std::max(clientHeight_, 1));
  // SDL places the client area; the form's Left and Top are the frame's corner.
  const TFrameExtents frame = Frame();
  SDL_SetWindowPosition(window_, left + frame.Left, top + frame.Top);
}

TFrameExtents TSdlWindow::Frame() const {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) {
    top = left = bottom = right = 0;
  }
  // The form knows only its unscaled client area; what the enlarged picture takes beyond it
  // counts to the frame, so that the form's outer size, and with it its centring, is the
  // window's real one.
  return TFrameExtents{left, top, right + (scale_ - 1) * clientWidth_,
                       bottom + (scale_ - 1) * clientHeight_};
}

void TSdlWindow::SetCaption(const std::string& caption) {
  SDL_SetWindowTitle(window_, Cp932ToUtf8(caption).c_str());
}

void TSdlWindow::SetStyle(bool bordered, bool resizable) {
  SDL_SetWindowBordered(window_, bordered ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowResizable(window_, resizable ? SDL_TRUE : SDL_FALSE);
}

void TSdlWindow::SetIcon(const TBitmap& icon) {
  if (icon.Width() == 0 || icon.Height() == 0) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(icon.ScanLine(0)), icon.Width(), icon.Height(), 24,
      static_cast<int>(icon.Pitch()), SDL_PIXELFORMAT_BGR24);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window_, surface);
  SDL_FreeSurface(surface);
}

void TSdlWindow::SetVisible(bool visible) {
  if (!visible) {
    SDL_HideWindow(window_);
    return;
  }
  const TFrameExtents before = Frame();
  SDL_ShowWindow(window_);
  // A window manager's frame is known only once the window is mapped; keep the frame's corner
  // where the form put it.
  const TFrameExtents after = Frame();
  if (after.Left != before.Left || after.Top != before.Top) {
    SDL_SetWindowPosition(window_, left_ + after.Left, top_ + after.Top);
  }
}

void TSdlWindow::Present(const TBitmap& image) {
  Show(image, 0, 0, image.Width(), image.Height(), true);
}

void TSdlWindow::PresentArea(const TBitmap& image, int left, int top, int width, int height) {
  Show(image, left, top, width, height, false);
}

namespace {

// Writes the BGR pixels of Area of Image onto Surface with the area's top-left at (X, Y), each
// pixel as a Scale x Scale block. The caller has clipped everything to both.
void CopyToSurface(const TBitmap& image, const SDL_Rect& area, SDL_Surface* surface, int x, int y,
                   int scale) {
  const SDL_PixelFormat* format = surface->format;
  const int bytes = format->BytesPerPixel;
  const auto rowWidth = static_cast<std::size_t>(area.w) * static_cast<std::size_t>(scale);
  for (int row = 0; row < area.h; ++row) {
    const uint8_t* from = image.ScanLine(area.y + row) + static_cast<std::ptrdiff_t>(area.x) * 3;
    auto* first = static_cast<uint8_t*>(surface->pixels) +
                  static_cast<std::ptrdiff_t>(y + row * scale) * surface->pitch +
                  static_cast<std::ptrdiff_t>(x) * bytes;
    if (bytes == 4 && scale == 1 && format->Rshift == 16 && format->Gshift == 8 &&
        format->Bshift == 0) {
      // The usual case (X11, Wayland, Windows at 24-bit depth): XRGB or ARGB.
      auto* to = reinterpret_cast<Uint32*>(first);
      const Uint32 alpha = format->Amask;
      for (int column = 0; column < area.w; ++column, from += 3) {
        to[column] = Uint32{from[2]} << 16 | Uint32{from[1]} << 8 | Uint32{from[0]} | alpha;
      }
    } else if (bytes == 4) {
      // Other 32-bit layouts and enlarged pictures: shifts from the format.
      auto* to = reinterpret_cast<Uint32*>(first);
      const Uint32 alpha = format->Amask;
      for (int column = 0; column < area.w; ++column, from += 3) {
        const Uint32 value = Uint32{from[2]} << format->Rshift | Uint32{from[1]} << format->Gshift |
                             Uint32{from[0]} << format->Bshift | alpha;
        for (int i = 0; i < scale; ++i) *to++ = value;
      }
    } else {
      for (int column = 0; column < area.w; ++column, from += 3) {
        const Uint32 value = SDL_MapRGB(format, from[2], from[1], from[0]);
        for (int i = 0; i < scale; ++i) {
          const auto at =
              static_cast<std::size_t>(column * scale + i) * static_cast<std::size_t>(bytes);
          std::memcpy(first + at, &value, static_cast<std::size_t>(bytes));
        }
      }
    }
    for (int copy = 1; copy < scale; ++copy) {
      std::memcpy(first + static_cast<std::ptrdiff_t>(copy) * surface->pitch, first,
                  rowWidth * static_cast<std::size_t>(bytes));
    }
  }
}

}  // namespace

void TSdlWindow::Show(const TBitmap& image, int left, int top, int width, int height, bool whole) {
  if (image.Width() == 0 || image.Height() == 0) return;
  if (!fullScreen_ && WindowSizeIsTheProgramsAlone()) {
    // A size given from outside (the page's canvas's size on the page, when the browser leaves
    // full screen) is taken back.
    const int windowWidth = std::max(clientWidth_ * scale_, 1);
    const int windowHeight = std::max(clientHeight_ * scale_, 1);
    int nowWidth = 0, nowHeight = 0;
    SDL_GetWindowSize(window_, &nowWidth, &nowHeight);
    if (nowWidth != windowWidth || nowHeight != windowHeight) {
      SDL_SetWindowSize(window_, windowWidth, windowHeight);
    }
  }
  // The window's own pixels, which SDL hands to the X server through shared memory: only the
  // rows that changed are converted and sent, with no renderer or texture in between.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;  // nothing to show with; the next picture tries again
  TLayout layout{surface, surface->w, surface->h, image.Width(), image.Height(), scale_, 0, 0};
  if (Fitted(surface->w, surface->h)) {
    const TScreenFit fit = FitOnScreen(surface->w, surface->h, image.Width(), image.Height());
    layout.Scale = fit.Scale;
    layout.Left = fit.Left;
    layout.Top = fit.Top;
  }
  // A new surface (the first picture, a new size, full screen) starts black and shows all.
  const bool fresh = !(layout == shown_);
  if (fresh) whole = true;
  SDL_Rect area{left, top, width, height};
  if (whole) area = SDL_Rect{0, 0, image.Width(), image.Height()};
  // Clip to the picture, then to what of it lies on the surface.
  const SDL_Rect picture{0, 0, image.Width(), image.Height()};
  if (!SDL_IntersectRect(&area, &picture, &area)) return;
  // (Pixels cut by the surface's edge, on a screen smaller than the picture, stay black.)
  const int scale = layout.Scale;
  const int firstX = (std::max(0, -layout.Left) + scale - 1) / scale;
  const int firstY = (std::max(0, -layout.Top) + scale - 1) / scale;
  const SDL_Rect visible{firstX, firstY, (surface->w - layout.Left) / scale - firstX,
                         (surface->h - layout.Top) / scale - firstY};
  const bool any = SDL_IntersectRect(&area, &visible, &area) == SDL_TRUE;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  if (fresh) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  if (any) {
    CopyToSurface(image, area, surface, layout.Left + area.x * scale, layout.Top + area.y * scale,
                  scale);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  shown_ = layout;
  if (fresh) {
    SDL_UpdateWindowSurface(window_);
  } else if (any) {
    const SDL_Rect changed{layout.Left + area.x * scale, layout.Top + area.y * scale,
                           area.w * scale, area.h * scale};
    SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
  }
}

void TSdlWindow::SetFullScreen(bool on) {
  if (on == fullScreen_) return;
  if (on && !WindowManagerRuns(window_)) {
    // Nobody would carry out the request (a bare X server, a kiosk): cover the display directly.
    SDL_Rect display{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &display) != 0) {
      return;
    }
    SDL_SetWindowSize(window_, display.w, display.h);
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_RaiseWindow(window_);
    coveringScreen_ = true;
  } else if (coveringScreen_) {
    coveringScreen_ = false;
  } else if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    return;
  }
  fullScreen_ = on;
  if (!on) {
    // Without a window manager nobody gives the window its old size back; do it here, and put
    // it back where the form placed it.
    SDL_SetWindowSize(window_, std::max(clientWidth_ * scale_, 1),
                      std::max(clientHeight_ * scale_, 1));
    const TFrameExtents frame = Frame();
    SDL_SetWindowPosition(window_, left_ + frame.Left, top_ + frame.Top);
  }
  // As in SetBounds: the next picture is shown whole on the surface of the new size.
  shown_ = TLayout{};
}

int TSdlWindow::ResizedScale() const {
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  if (fullScreen_ || !Fitted(width, height)) return 0;
  return FitOnScreen(width, height, clientWidth_, clientHeight_).Scale;
}

int64_t TSdlWindow::ToClient(int x, int y) const {
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  if (!Fitted(width, height)) return MakeLParam(x / scale_, y / scale_);
  const TScreenFit fit = FitOnScreen(width, height, clientWidth_, clientHeight_);
  // The black around the picture counts as its nearest edge, so a click anywhere on the screen
  // reads on.
  const auto inside = [&](int at, int origin, int size) {
    return std::clamp(at < origin ? 0 : (at - origin) / fit.Scale, 0, std::max(size - 1, 0));
  };
  return MakeLParam(inside(x, fit.Left, clientWidth_), inside(y, fit.Top, clientHeight_));
}

// ---- TSdlBackend

namespace {

bool IsDesktopDriver(const char* driver) {
  if (driver == nullptr) return false;
  // "emscripten": the web page's canvas (the web build).
  for (const char* desktop : {"x11", "wayland", "windows", "cocoa", "emscripten"}) {
    if (SDL_strcmp(driver, desktop) == 0) return true;
  }
  return false;
}

}  // namespace

TSdlBackend::TSdlBackend(int windowScale) : windowScale_(std::max(windowScale, 1)) {
  // Closing the window is the form's business (WM_CLOSE); SDL_QUIT then only comes from a
  // signal such as Ctrl+C, which becomes a quit request.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Twenty 320 x 280 pictures a second, most of them changing 40 rows, need no GPU: the window's
  // own surface, which the X server reads from shared memory, takes the changed rows alone. An
  // OpenGL context behind it (a JIT rasteriser and its threads on machines without a GPU driver,
  // Xvfb among them) would cost several times the whole drawing. The environment variable of
  // the same name still decides.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw std::runtime_error(std::string("cannot open the display: ") + SDL_GetError());
  }
  // Without a desktop SDL falls back to drivers that show nothing (a Linux console's KMS, say),
  // and the player would wait invisibly for clicks that never come. Unless the user chose a
  // driver, only a real desktop will do.
  const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
  if ((chosen == nullptr || *chosen == '\0') && !IsDesktopDriver(SDL_GetCurrentVideoDriver())) {
    const std::string fallback = SDL_GetCurrentVideoDriver();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    const char* display = SDL_getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
      throw std::runtime_error(
          "cannot open the display: no desktop to show the window on (is DISPLAY or "
          "WAYLAND_DISPLAY set?)");
    }
    // There is an X display, yet SDL went past it: try it once more by name, so that a passing
    // refusal is not final and a lasting one is reported with X's own reason.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    const bool opened = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    const std::string reason = opened ? "" : SDL_GetError();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    if (!opened) {
      throw std::runtime_error(std::string("cannot open the display ") + display + ": " + reason +
                               " (SDL offered only \"" + fallback + "\")");
    }
  }
  postedEvent_ = SDL_RegisterEvents(1);
  if (postedEvent_ == static_cast<uint32_t>(-1)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("no SDL event number left for posted messages");
  }
  GuardWindowSystem();
}

TSdlBackend::~TSdlBackend() {
  if (beepDevice_ != 0) SDL_CloseAudioDevice(beepDevice_);
  if (audioStarted_) {
    std::lock_guard<std::mutex> lock(SdlAudioSubsystemLock());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

SDL_Rect TSdlBackend::ScreenBounds() {
  SDL_Rect bounds{0, 0, 0, 0};
  SDL_GetDisplayBounds(0, &bounds);
  return bounds;
}

SDL_Rect TSdlBackend::UsableBounds() {
  SDL_Rect bounds{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) return ScreenBounds();
  return bounds;
}

TWindow* TSdlBackend::OwnerOf(uint32_t windowId) const {
  const auto found = windows_.find(windowId);
  return found == windows_.end() ? nullptr : &found->second->Owner();
}

int64_t TSdlBackend::ClientPosition(uint32_t windowId, int x, int y) const {
  // Mouse positions come in the window's enlarged pixels; forms count client pixels.
  const auto found = windows_.find(windowId);
  return found == windows_.end() ? MakeLParam(x, y) : found->second->ToClient(x, y);
}

bool TSdlBackend::Translate(const SDL_Event& event, TMessage& message) {
  message = TMessage{};
  if (event.type == postedEvent_) {
    if (posted_.empty()) return false;
    message = posted_.front();
    posted_.pop_front();
    return true;
  }
  switch (event.type) {
    case SDL_QUIT:
      message.Msg = WM_QUIT;
      return true;
    case SDL_WINDOWEVENT:
      message.Target = OwnerOf(event.window.windowID);
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          message.Msg = WM_CLOSE;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          message.Msg = WM_PAINT;
          break;
        default:
          return false;
      }
      return message.Target != nullptr;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT) {
        message.Msg = LeftButtonMessage(event.type == SDL_MOUSEBUTTONDOWN, event.button.clicks);
      } else if (event.button.button == SDL_BUTTON_RIGHT) {
        message.Msg = event.type == SDL_MOUSEBUTTONDOWN ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      } else if (event.button.button == SDL_BUTTON_MIDDLE) {
        message.Msg = event.type == SDL_MOUSEBUTTONDOWN ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      } else {
        return false;
      }
      message.LParam = ClientPosition(event.button.windowID, event.button.x, event.button.y);
      message.Target = OwnerOf(event.button.windowID);
      return message.Target != nullptr;
    case SDL_MOUSEMOTION:
      message.Msg = WM_MOUSEMOVE;
      message.LParam = ClientPosition(event.motion.windowID, event.motion.x, event.motion.y);
      message.Target = OwnerOf(event.motion.windowID);
      return message.Target != nullptr;
    case SDL_MOUSEWHEEL: {
      // Notches, up (away from the user) positive whatever the system's scrolling direction.
      int notches = event.wheel.y;
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches == 0) return false;  // a sideways turn
      constexpr int kMost = INT16_MAX / WHEEL_DELTA;
      message.Msg = WM_MOUSEWHEEL;
      message.WParam = MakeWheelWParam(std::clamp(notches, -kMost, kMost) * WHEEL_DELTA);
      message.Target = OwnerOf(event.wheel.windowID);
      return message.Target != nullptr;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const uint16_t key = VirtualKeyFromSdl(event.key.keysym.sym);
      if (key == 0) return false;
      message.Msg =
          KeyMessage(event.type == SDL_KEYDOWN, key, (event.key.keysym.mod & KMOD_ALT) != 0);
      message.WParam = key;
      if (event.type == SDL_KEYDOWN && event.key.repeat != 0) message.LParam = KEY_WAS_DOWN;
      message.Target = OwnerOf(event.key.windowID);
      return message.Target != nullptr;
    }
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
      return TranslateDrop(event, message);
    case SDL_TEXTINPUT: {
      // Character messages for plain ASCII; anything longer is IME text the program has no use for.
      const unsigned char c = static_cast<unsigned char>(event.text.text[0]);
      if (c < 0x20 || c > 0x7E || event.text.text[1] != '\0') return false;
      message.Msg = WM_CHAR;
      message.WParam = c;
      message.Target = OwnerOf(event.text.windowID);
      return message.Target != nullptr;
    }
    default:
      return false;
  }
}

bool TSdlBackend::TranslateDrop(const SDL_Event& event, TMessage& message) {
  // SDL hands a drop over item by item between a begin and a complete; the window hears of it
  // once, at the end, with every item.
  const uint32_t windowId = event.drop.windowID;
  if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) {
    if (event.drop.file != nullptr) {
      auto& items = event.type == SDL_DROPFILE ? drops_[windowId].Files : drops_[windowId].Texts;
      items.emplace_back(event.drop.file);
      SDL_free(event.drop.file);
    }
    return false;
  }
  if (event.type == SDL_DROPBEGIN) {
    drops_[windowId] = TDroppedItems{};
    return false;
  }
  TDroppedItems items = std::move(drops_[windowId]);
  drops_.erase(windowId);
  message.Target = OwnerOf(windowId);
  if (message.Target == nullptr) return false;
  message.Msg = WM_DROPFILES;
  message.WParam = RegisterDroppedItems(std::move(items));
  return true;
}

bool TSdlBackend::TakeWindowChange(TMessage& message) {
  for (const auto& [id, window] : windows_) {
    if (window->TakeGone()) {
      message = TMessage{};
      message.Target = &window->Owner();
      message.Msg = WM_CLOSE;
      return true;
    }
    if (window->TakeLeftFullScreen()) {
      message = TMessage{};
      message.Target = &window->Owner();
      message.Msg = WM_SIZE;
      message.WParam = SIZE_RESTORED;
      return true;
    }
  }
  return false;
}

bool TSdlBackend::PeekMessage(TMessage& message) {
  PauseIdleBeep();
  if (TakeWindowChange(message)) return true;
  SDL_Event event;
  for (;;) {
    if (haveWaited_) {
      haveWaited_ = false;
      event = waited_;
    } else if (SDL_PollEvent(&event) == 0) {
      break;
    }
    if (Translate(event, message)) return true;
  }
  // A post whose wake-up event could not be queued (SDL's queue was full) is still delivered.
  if (!posted_.empty()) {
    message = posted_.front();
    posted_.pop_front();
    return true;
  }
  return false;
}

void TSdlBackend::WaitMessage(uint64_t timeoutMs) {
  if (haveWaited_) return;
  const int timeout =
      timeoutMs == INFINITE ? -1 : static_cast<int>(std::min<uint64_t>(timeoutMs, INT_MAX));
  // On X11, SDL's own wait sends itself a wake-up event over a second connection whenever the
  // events it reads add to its queue, addressed to one of our windows. When that window is
  // destroyed straight after (the story's end), the server may handle the destruction first and
  // answer the wake-up with BadWindow, which Xlib's default handler turns into exit status 1.
  // Every post comes from this thread, so nothing needs that wake-up: waiting on the X socket
  // ourselves sees the same input without it.
  const int connection = XConnection();
  if (connection < 0) {
    haveWaited_ =
        (timeout < 0 ? SDL_WaitEvent(&waited_) : SDL_WaitEventTimeout(&waited_, timeout)) != 0;
    return;
  }
  SDL_PumpEvents();  // also flushes what is drawn, so the server shows it while we wait
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || !posted_.empty()) return;
  for (const auto& [id, window] : windows_) {
    if (WindowGone(window->Handle())) return;  // the next peek closes it
  }
  // SDL turns Ctrl+C into a quit request at the next pump: at once when the signal interrupts
  // this wait, else when the wait times out, as with SDL's own wait.
  WaitOnSocket(connection, timeout);
}

int TSdlBackend::XConnection() {
  if (xConnection_) return *xConnection_;
  if (windows_.empty()) return -1;
  xConnection_ = WindowSystemSocket(windows_.begin()->second->Handle());
  return *xConnection_;
}

void TSdlBackend::PostMessage(const TMessage& message) {
  posted_.push_back(message);
  // The message itself stays here; the event only wakes a wait and keeps the message's place
  // among input events.
  SDL_Event wake{};
  wake.type = postedEvent_;
  SDL_PushEvent(&wake);
}

std::unique_ptr<TNativeWindow> TSdlBackend::CreateNativeWindow(TWindow& owner) {
  return std::make_unique<TSdlWindow>(*this, owner, windowScale_);
}

void TSdlBackend::Beep() {
  if (!audioTried_) {
    audioTried_ = true;
    // The music opens its own device. With the disk driver both would write the same file and
    // spoil it, and the dummy driver discards everything, so the beep stays silent with either.
    const char* driver = SDL_getenv("SDL_AUDIODRIVER");
    if (driver != nullptr &&
        (SDL_strcasecmp(driver, "disk") == 0 || SDL_strcasecmp(driver, "dummy") == 0)) {
      return;
    }
    {
      std::lock_guard<std::mutex> lock(SdlAudioSubsystemLock());
      QuietSoundLibrary();
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    }
    audioStarted_ = true;
    SDL_AudioSpec wanted{};
    wanted.freq = 22050;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    beepDevice_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (beepDevice_ == 0) return;
    // 120 ms of 880 Hz with 10 ms ramps, so the tone neither clicks on nor off.
    const int samples = wanted.freq * 120 / 1000;
    const int ramp = wanted.freq * 10 / 1000;
    tone_.resize(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i) {
      const double envelope = std::min({1.0, double(i) / ramp, double(samples - i) / ramp});
      tone_[static_cast<std::size_t>(i)] = static_cast<int16_t>(
          6000.0 * envelope * std::sin(2.0 * std::numbers::pi * 880.0 * i / wanted.freq));
    }
  }
  if (beepDevice_ == 0) return;
  // Beeps in quick succession do not pile up into a long tone.
  if (SDL_GetQueuedAudioSize(beepDevice_) > 0) return;
  SDL_QueueAudio(beepDevice_, tone_.data(), static_cast<uint32_t>(tone_.size() * sizeof(int16_t)));
  SDL_PauseAudioDevice(beepDevice_, 0);
}

void TSdlBackend::PauseIdleBeep() {
  // A running device feeds silence without end; pausing it once the tone is out saves the CPU.
  if (beepDevice_ != 0 && SDL_GetAudioDeviceStatus(beepDevice_) == SDL_AUDIO_PLAYING &&
      SDL_GetQueuedAudioSize(beepDevice_) == 0) {
    SDL_PauseAudioDevice(beepDevice_, 1);
  }
}

}  // namespace

std::unique_ptr<TBackend> CreateSdlBackend(int windowScale) {
  return std::make_unique<TSdlBackend>(windowScale);
}

TScreenFit FitOnScreen(int outerWidth, int outerHeight, int width, int height) {
  TScreenFit fit;
  if (width > 0 && height > 0)
    fit.Scale = std::max(1, std::min(outerWidth / width, outerHeight / height));
  fit.Left = (outerWidth - width * fit.Scale) / 2;
  fit.Top = (outerHeight - height * fit.Scale) / 2;
  return fit;
}

}  // namespace platform
