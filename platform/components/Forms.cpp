/*
 * Builds the control tree of a window: each control points to its parent, each windowed control
 * lists its children, and the root form keeps a back-buffer bitmap. Changes mark the form dirty,
 * wholly or by area, and TForm::Update repaints through PaintTo, which draws background, then
 * graphic, then windowed children clipped to the marked rectangle, and presents the result through
 * the native window. Mouse messages go to the control under the pointer or to the one holding a
 * left press; key messages reach the receiving control unless the form claims them. TApplication
 * keeps the forms and runs the message loop until terminated.
 */
#include "platform/components/Forms.h"

#include "platform/files/ProgramFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// Fills Area of Image with Color; Area is clipped to the image first.
void FillRect(TBitmap& image, TRect area, TColor color) {
  area = Intersect(area, TRect{0, 0, image.Width(), image.Height()});
  if (area.Empty()) return;
  // TColor holds red in the low byte and blue in bits 16 to 23, while pixels are stored blue
  // first, so 0x0000FF writes the bytes 0, 0, 255.
  const uint8_t blue = static_cast<uint8_t>((color >> 16) & 0xFF);
  const uint8_t green = static_cast<uint8_t>((color >> 8) & 0xFF);
  const uint8_t red = static_cast<uint8_t>(color & 0xFF);
  for (int y = area.Top; y < area.Bottom; ++y) {
    uint8_t* pixel = image.ScanLine(y) + static_cast<std::ptrdiff_t>(area.Left) * 3;
    for (int x = area.Left; x < area.Right; ++x) {
      *pixel++ = blue;
      *pixel++ = green;
      *pixel++ = red;
    }
  }
}

// A half-open test in the parent's coordinates: a control at Left 10 with Width 5 covers x 10 to
// 14.
bool Contains(const TControl& control, int x, int y) {
  return x >= control.Left() && x < control.Left() + control.Width() && y >= control.Top() &&
         y < control.Top() + control.Height();
}

}  // namespace

// Disjoint rectangles give an inverted result, with Right below Left or Bottom below Top; callers
// test it with Empty before use.
TRect Intersect(const TRect& a, const TRect& b) {
  return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
               std::min(a.Bottom, b.Bottom)};
}

TRect Union(const TRect& a, const TRect& b) {
  // An empty side adds nothing, so a union can start from an empty TRect.
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom)};
}

// ---- TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
  // Detaching takes the control out of its parent's list and drops the form's mouse capture on it,
  // so neither keeps a pointer to a destroyed control.
  SetParent(nullptr);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Invalidating before and after the change covers both the old and the new place.
  Invalidate();
  left_ = left;
  top_ = top;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  Invalidate();
}

void TControl::SetVisible(bool visible) {
  visible_ = visible;
  Invalidate();
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_ != nullptr) {
    // Leaving a form drops its capture if this control or one inside it holds it, and repaints the
    // form where the control was.
    if (TForm* form = ParentForm()) {
      form->ReleaseMouseOf(this);
      form->InvalidateForm();
    }
    auto& siblings = parent_->controls_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  if (parent_ != nullptr) {
    parent_->controls_.push_back(this);
    Invalidate();
  }
}

TForm* TControl::ParentForm() {
  TControl* top = this;
  while (top->parent_ != nullptr) top = top->parent_;
  return dynamic_cast<TForm*>(top);
}

void TControl::ClientOrigin(int& x, int& y) const {
  x = 0;
  y = 0;
  // A form's own Left and Top are screen coordinates, so the walk stops below it.
  for (const TControl* c = this; c->parent_ != nullptr; c = c->parent_) {
    // Example: a button at (10, 5) in a panel at (20, 30) on a form gets the origin (30, 35).
    x += c->left_;
    y += c->top_;
  }
}

void TControl::MouseMessage(uint32_t msg, int x, int y) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      // A click needs press and release on this control: the press sets clicked_, and a release
      // inside the bounds fires OnClick; x and y are relative to the control.
      clicked_ = true;
      if (OnMouseDown) OnMouseDown(this, TMouseButton::mbLeft, x, y);
      break;
    case WM_LBUTTONDBLCLK:
      // The second press of a double-click is not a press that can become a click.
      clicked_ = false;
      if (OnMouseDown) OnMouseDown(this, TMouseButton::mbLeft, x, y);
      if (OnDblClick) OnDblClick(this);
      break;
    case WM_LBUTTONUP:
      if (clicked_) {
        clicked_ = false;
        if (x >= 0 && x < Width() && y >= 0 && y < Height() && OnClick) OnClick(this);
      }
      if (OnMouseUp) OnMouseUp(this, TMouseButton::mbLeft, x, y);
      break;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (OnMouseDown) {
        OnMouseDown(this, msg == WM_RBUTTONDOWN ? TMouseButton::mbRight : TMouseButton::mbMiddle, x,
                    y);
      }
      break;
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      if (OnMouseUp) {
        OnMouseUp(this, msg == WM_RBUTTONUP ? TMouseButton::mbRight : TMouseButton::mbMiddle, x, y);
      }
      break;
    case WM_MOUSEMOVE:
      if (OnMouseMove) OnMouseMove(this, x, y);
      break;
    default:
      break;
  }
}

void TControl::Invalidate() {
  if (TForm* form = ParentForm()) form->InvalidateForm();
}

void TControl::InvalidateArea(int x, int y, int width, int height) {
  TForm* form = ParentForm();
  if (form == nullptr) return;
  if (form == this) {
    form->InvalidateForm();
    return;
  }
  // The area is clipped to the control, then shifted by ClientOrigin into form coordinates.
  const TRect own = Intersect(TRect{x, y, x + width, y + height}, TRect{0, 0, Width(), Height()});
  if (own.Empty()) return;
  int left = 0;
  int top = 0;
  ClientOrigin(left, top);
  form->InvalidateArea(TRect{left + own.Left, top + own.Top, left + own.Right, top + own.Bottom});
}

void TControl::PaintTo(TBitmap&, int, int, const TRect&) {}

// ---- TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  while (!controls_.empty()) controls_.back()->SetParent(nullptr);
}

void TWinControl::WndProc(TMessage& message) {
  const uint32_t msg = message.Msg;
  if (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) {
    // The form sees every key first and may consume it; otherwise WParam carries the key code, cut
    // to 16 bits, or the character, cut to a char.
    if (TForm* form = ParentForm(); form != nullptr && form->WantChildKey(this, message)) return;
    if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && OnKeyDown) {
      uint16_t key = static_cast<uint16_t>(message.WParam);
      OnKeyDown(this, key);
    } else if ((msg == WM_KEYUP || msg == WM_SYSKEYUP) && OnKeyUp) {
      uint16_t key = static_cast<uint16_t>(message.WParam);
      OnKeyUp(this, key);
    } else if ((msg == WM_CHAR || msg == WM_SYSCHAR) && OnKeyPress) {
      char key = static_cast<char>(message.WParam);
      OnKeyPress(this, key);
    }
    return;
  }
  if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) {
    MouseMessage(msg, LParamX(message.LParam), LParamY(message.LParam));
  } else if (msg == WM_MOUSEWHEEL && OnMouseWheel) {
    OnMouseWheel(this, WheelDelta(message.WParam));
  }
}

TControl* TWinControl::ControlAtPos(int x, int y) {
  // Windowed controls lie above graphic ones; later controls above earlier ones.
  for (const bool windowed : {true, false}) {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
      TControl* control = *it;
      if (control->IsWindowed() != windowed || !control->Visible() || !Contains(*control, x, y)) {
        continue;
      }
      if (!windowed) return control;
      // The point is shifted into the child's frame and the search goes on inside it.
      return static_cast<TWinControl*>(control)->ControlAtPos(x - control->Left(),
                                                              y - control->Top());
    }
  }
  // No visible child contains the point, so this control is the one hit.
  return this;
}

void TWinControl::PaintTo(TBitmap& image, int x, int y, const TRect& clip) {
  // x and y place this control in the image, and own is the part of it to repaint.
  const TRect own = Intersect(clip, TRect{x, y, x + Width(), y + Height()});
  if (own.Empty()) return;
  // The background is left out where an opaque control hides all of it anyway: every frame
  // of the story player covers the whole window.
  bool hidden = false;
  for (TControl* control : controls_) {
    if (!control->Visible() || !control->Opaque()) continue;
    const int left = x + control->Left();
    const int top = y + control->Top();
    const TRect covered =
        Intersect(own, TRect{left, top, left + control->Width(), top + control->Height()});
    if (covered.Left == own.Left && covered.Top == own.Top && covered.Right == own.Right &&
        covered.Bottom == own.Bottom) {
      hidden = true;
      break;
    }
  }
  if (!hidden) PaintBackground(image, x, y, own);
  // Graphic controls go first and windowed ones after, so windowed ones land on top, matching the
  // hit order of ControlAtPos.
  for (const bool windowed : {false, true}) {
    for (TControl* control : controls_) {
      if (control->IsWindowed() == windowed && control->Visible()) {
        control->PaintTo(image, x + control->Left(), y + control->Top(), own);
      }
    }
  }
}

void TWinControl::PaintBackground(TBitmap& image, int, int, const TRect& clip) {
  FillRect(image, clip, Color);
}

// ---- TPanel

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 185, 41);
}

void TPanel::PaintBackground(TBitmap& image, int x, int y, const TRect& clip) {
  FillRect(image, clip, Color);
  if (BevelOuter == TBevelCut::bvNone) return;
  // Raised bevels light the top and left edges and shade the bottom and right; lowered ones swap
  // them, and each edge is a one-pixel line clipped to the repaint area.
  const TColor topLeft = BevelOuter == TBevelCut::bvRaised ? clBtnHighlight : clBtnShadow;
  const TColor bottomRight = BevelOuter == TBevelCut::bvRaised ? clBtnShadow : clBtnHighlight;
  const int right = x + Width();
  const int bottom = y + Height();
  FillRect(image, Intersect(clip, TRect{x, y, right, y + 1}), topLeft);
  FillRect(image, Intersect(clip, TRect{x, y, x + 1, bottom}), topLeft);
  FillRect(image, Intersect(clip, TRect{x, bottom - 1, right, bottom}), bottomRight);
  FillRect(image, Intersect(clip, TRect{right - 1, y, right, bottom}), bottomRight);
}

// ---- TPaintBox

TPaintBox::TPaintBox(TComponent* owner) : TControl(owner) {
  // Each drawing on the canvas reports its area here, which repaints that area and records the
  // pixels drawn.
  Canvas().OnChange = [this](int x, int y, int width, int height) { Drawn(x, y, width, height); };
  SetBounds(0, 0, 105, 105);
}

void TPaintBox::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  const int oldWidth = surface_.Width();
  const int oldHeight = surface_.Height();
  if (oldWidth == width_ && oldHeight == height_) return;
  // The surface keeps the pixels both sizes share, and so does the record of what was drawn.
  std::vector<uint8_t> drawn(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  const int keepWidth = std::min(oldWidth, width_);
  const int keepHeight = std::min(oldHeight, height_);
  drawnCount_ = 0;
  for (int y = 0; y < keepHeight; ++y) {
    const auto* from = drawn_.data() + static_cast<std::ptrdiff_t>(y) * oldWidth;
    auto* to = drawn.data() + static_cast<std::ptrdiff_t>(y) * width_;
    std::copy(from, from + keepWidth, to);
    drawnCount_ += std::count(to, to + keepWidth, uint8_t{1});
  }
  drawn_ = std::move(drawn);
  surface_.SetSize(width_, height_);
}

void TPaintBox::Drawn(int x, int y, int width, int height) {
  const TRect area = Intersect(TRect{x, y, x + width, y + height},
                               TRect{0, 0, surface_.Width(), surface_.Height()});
  if (area.Empty()) return;
  // Only the part drawn on reaches the screen again.
  InvalidateArea(area.Left, area.Top, area.Right - area.Left, area.Bottom - area.Top);
  if (Opaque()) return;
  // drawnCount_ rises only for pixels drawn for the first time, so it counts distinct drawn pixels
  // however often they are redrawn.
  for (int row = area.Top; row < area.Bottom; ++row) {
    auto* flag = drawn_.data() + static_cast<std::ptrdiff_t>(row) * surface_.Width() + area.Left;
    for (int column = area.Left; column < area.Right; ++column, ++flag) {
      drawnCount_ += *flag == 0 ? 1 : 0;
      *flag = 1;
    }
  }
}

void TPaintBox::PaintTo(TBitmap& image, int x, int y, const TRect& clip) {
  const TRect area = Intersect(Intersect(clip, TRect{x, y, x + Width(), y + Height()}),
                               TRect{0, 0, image.Width(), image.Height()});
  // area is in image coordinates: the clip, the box and the image intersected; with no drawn pixel
  // recorded, nothing is painted.
  if (area.Empty() || drawnCount_ == 0) return;
  const bool all = Opaque();
  for (int row = area.Top; row < area.Bottom; ++row) {
    const int sourceRow = row - y;
    // Read through the const bitmap: reading is no change to what the box shows.
    const uint8_t* from = std::as_const(surface_).ScanLine(sourceRow);
    uint8_t* to = image.ScanLine(row);
    if (all) {
      std::memcpy(to + static_cast<std::ptrdiff_t>(area.Left) * 3,
                  from + static_cast<std::ptrdiff_t>(area.Left - x) * 3,
                  static_cast<std::size_t>(area.Right - area.Left) * 3);
      continue;
    }
    // Only pixels flagged as drawn are copied, so the rest keep what was painted beneath the box.
    const uint8_t* flags = drawn_.data() + static_cast<std::ptrdiff_t>(sourceRow) * Width();
    for (int column = area.Left; column < area.Right; ++column) {
      if (flags[column - x] == 0) continue;
      std::memcpy(to + static_cast<std::ptrdiff_t>(column) * 3,
                  from + static_cast<std::ptrdiff_t>(column - x) * 3, 3);
    }
  }
}

// ---- TForm

TForm::TForm(TComponent* owner, const TFormDesign& design)
    : TWinControl(owner), native_(Application.Backend().CreateNativeWindow(*this)) {
  visible_ = false;  // a form appears when it is shown
  Color = design.Color;
  left_ = design.Left;
  top_ = design.Top;
  clientWidth_ = std::max(design.ClientWidth, 0);
  clientHeight_ = std::max(design.ClientHeight, 0);
  caption_ = design.Caption;
  borderStyle_ = design.BorderStyle;
  BorderIcons = design.BorderIcons;
  native_->SetCaption(caption_);
  // The native window gets a frame unless the style is bsNone, and can be resized only for
  // bsSizeable.
  native_->SetStyle(borderStyle_ != TBorderStyle::bsNone, borderStyle_ == TBorderStyle::bsSizeable);
  ApplyBounds();
  // Registering puts the form in the list UpdateForms repaints; the destructor removes it again.
  Application.RegisterForm(this);
}

TForm::~TForm() {
  Application.UnregisterForm(this);
}

int TForm::Width() const {
  const TFrameExtents frame = native_->Frame();
  // The outer width is the client width plus the frame the native window reports.
  return clientWidth_ + frame.Left + frame.Right;
}

int TForm::Height() const {
  const TFrameExtents frame = native_->Frame();
  return clientHeight_ + frame.Top + frame.Bottom;
}

void TForm::SetClientWidth(int width) {
  clientWidth_ = std::max(width, 0);
  ApplyBounds();
}

void TForm::SetClientHeight(int height) {
  clientHeight_ = std::max(height, 0);
  ApplyBounds();
}

void TForm::SetBounds(int left, int top, int width, int height) {
  const TFrameExtents frame = native_->Frame();
  left_ = left;
  top_ = top;
  // The width and height are outer sizes while the form keeps client sizes: a width of 800 with
  // 8-pixel side frames leaves a client width of 784, and a size smaller than the frame clamps to
  // 0.
  clientWidth_ = std::max(width - frame.Left - frame.Right, 0);
  clientHeight_ = std::max(height - frame.Top - frame.Bottom, 0);
  ApplyBounds();
}

void TForm::ApplyBounds() {
  // width_ and height_ keep the outer size, and dirty_ makes the next Update repaint everything.
  width_ = Width();
  height_ = Height();
  native_->SetBounds(left_, top_, clientWidth_, clientHeight_);
  dirty_ = true;
}

void TForm::SetCaption(const std::string& caption) {
  caption_ = caption;
  native_->SetCaption(caption_);
}

void TForm::SetBorderStyle(TBorderStyle style) {
  borderStyle_ = style;
  native_->SetStyle(style != TBorderStyle::bsNone, style == TBorderStyle::bsSizeable);
}

void TForm::SetIcon(const TBitmap& icon) {
  native_->SetIcon(icon);
}

void TForm::SetFullScreen(bool fullScreen) {
  if (fullScreen == fullScreen_) return;
  fullScreen_ = fullScreen;
  native_->SetFullScreen(fullScreen);
  dirty_ = true;
}

void TForm::SetVisible(bool visible) {
  visible_ = visible;
  native_->SetVisible(visible);
  dirty_ = true;
}

void TForm::Close() {
  // Closing the main form ends the program; any other form is only hidden.
  if (Application.MainForm() == this) {
    Application.Terminate();
  } else {
    Hide();
  }
}

bool TForm::WantChildKey(TControl*, TMessage&) {
  return false;
}

void TForm::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_CLOSE:
      Close();
      return;
    case WM_PAINT:
      dirty_ = true;
      return;
    case WM_SIZE:
      // A restored window is no longer full screen, so the flag follows the native state.
      if (message.WParam == SIZE_RESTORED) fullScreen_ = false;
      dirty_ = true;
      return;
    case WM_DROPFILES: {
      // Taken whether or not anyone listens, so that no drop's items are kept for ever.
      const TDroppedItems items = TakeDroppedItems(message.WParam);
      if (OnDropFiles) OnDropFiles(this, items);
      return;
    }
    default:
      break;
  }
  // Mouse messages go to the control under the pointer, not to the form's own handlers.
  if (message.Msg >= WM_MOUSEFIRST && message.Msg <= WM_MOUSELAST) {
    RouteMouse(message);
    return;
  }
  TWinControl::WndProc(message);
}

void TForm::RouteMouse(TMessage& message) {
  const int x = LParamX(message.LParam);
  const int y = LParamY(message.LParam);
  // A press belongs to the control it began on until the button is released, wherever the
  // pointer goes meanwhile; that is what lets a release outside the control cancel the click.
  TControl* target = mouseControl_ != nullptr ? mouseControl_ : ControlAtPos(x, y);
  // Only the left button captures; right and middle presses go to whichever control is under the
  // pointer each time.
  if (message.Msg == WM_LBUTTONDOWN || message.Msg == WM_LBUTTONDBLCLK) mouseControl_ = target;
  if (message.Msg == WM_LBUTTONUP) mouseControl_ = nullptr;
  int originX = 0;
  int originY = 0;
  // Form coordinates become the target's own by subtracting its origin.
  target->ClientOrigin(originX, originY);
  target->MouseMessage(message.Msg, x - originX, y - originY);
}

void TForm::ReleaseMouseOf(TControl* control) {
  // The walk goes up from the captured control, so detaching a panel also releases a capture held
  // by a control inside it.
  for (TControl* c = mouseControl_; c != nullptr; c = c->Parent()) {
    if (c == control) {
      mouseControl_ = nullptr;
      return;
    }
  }
}

void TForm::PaintBackground(TBitmap& image, int, int, const TRect& clip) {
  FillRect(image, clip, Color);
}

void TForm::Update() {
  if (!NeedsUpdate()) return;
  const TRect whole{0, 0, clientWidth_, clientHeight_};
  // A full repaint is needed when the form is marked dirty or the back buffer no longer matches
  // the client size; otherwise only the marked area is repainted and presented.
  const bool all = dirty_ || image_.Width() != clientWidth_ || image_.Height() != clientHeight_;
  const TRect area = all ? whole : Intersect(dirtyArea_, whole);
  // The marks are cleared before painting, so anything invalidated during painting waits for the
  // next Update.
  dirty_ = false;
  dirtyArea_ = TRect{};
  if (all) {
    image_.SetSize(clientWidth_, clientHeight_);
    PaintTo(image_, 0, 0, whole);
    native_->Present(image_);
  } else if (!area.Empty()) {
    PaintTo(image_, 0, 0, area);
    native_->PresentArea(image_, area.Left, area.Top, area.Right - area.Left,
                         area.Bottom - area.Top);
  }
}

// ---- TScreen

TScreen Screen;

int TScreen::Width() const {
  return Application.Backend().ScreenWidth();
}

int TScreen::Height() const {
  return Application.Backend().ScreenHeight();
}

int TScreen::WorkAreaWidth() const {
  return Application.Backend().WorkAreaWidth();
}

int TScreen::WorkAreaHeight() const {
  return Application.Backend().WorkAreaHeight();
}

void TScreen::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  // Only crNone hides the pointer; every other cursor shows it.
  Application.Backend().SetCursorVisible(cursor != TCursor::crNone);
}

// ---- the application's forms, which it keeps beside its windows (Application.h)

// Until Initialize installs the real one, the application runs on the headless backend, so code
// that posts or beeps works the same in a unit test as in the program.
// Until the program names itself, reports carry the name it was started by, as they would on
// the platform this layer stands in for.
TApplication::TApplication()
    : TComponent(nullptr), Title(ProgramName()), backend_(MakeStartingBackend()) {}

int TApplication::Run() {
  if (!startupFailed_) {
    // The main form is shown here, then the loop handles waiting messages and blocks until more
    // arrive, checking terminated_ between the two.
    if (mainForm_ != nullptr) mainForm_->Show();
    while (!terminated_) {
      ProcessMessages();
      if (terminated_) break;
      WaitMessage(INFINITE);
    }
  }
  DestroyForms();
  // Forms are destroyed even after a failed startup; the exit code is then 1, and 0 otherwise.
  return startupFailed_ ? 1 : 0;
}

TApplication::~TApplication() {
  // Forms still alive at program end belong to a program that never ran; destroy them while
  // the backend that made their windows still exists.
  ownedForms_.clear();
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
  // The first form adopted becomes the main form.
  if (mainForm_ == nullptr) mainForm_ = form.get();
  ownedForms_.push_back(std::move(form));
}

void TApplication::DestroyForms() {
  // Last created first, so the main window goes last as its owner's list unwinds.
  while (!ownedForms_.empty()) {
    // The form leaves the list before it is destroyed, so its destructor runs while the list no
    // longer holds it.
    std::unique_ptr<TForm> form = std::move(ownedForms_.back());
    ownedForms_.pop_back();
    form.reset();
  }
}

void TApplication::UpdateForms() {
  // The loop runs over a copy, so forms registering or unregistering during an Update do not
  // disturb its iterators.
  const std::vector<TForm*> forms = forms_;
  for (TForm* form : forms) form->Update();
}

void TApplication::RegisterForm(TForm* form) {
  forms_.push_back(form);
}

void TApplication::UnregisterForm(TForm* form) {
  std::erase(forms_, form);
  // Unregistering the main form clears mainForm_, so it no longer names a form being destroyed.
  if (mainForm_ == form) mainForm_ = nullptr;
}

TNativeWindow* TApplication::MainWindowShown() const {
  // Null when there is no main form or it is hidden.
  return mainForm_ != nullptr && mainForm_->Visible() ? &mainForm_->NativeWindow() : nullptr;
}

}  // namespace platform
