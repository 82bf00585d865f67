#include "platform/components/MessageBox.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/canvas/Text.h"
#include "platform/common/Printable.h"
#include "platform/common/Utf8.h"
#include "platform/components/DropFiles.h"
#include "platform/components/Input.h"
#include "platform/text/Cp932.h"

namespace platform {

namespace {

// The player's look: its text size, white on near-black, the grey of its panel.
constexpr int kTextHeight = 14;
constexpr int kClientWidth = 300;
constexpr int kMargin = 14;
constexpr int kMostLines = 12;
constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 24;
constexpr TColor kBackground = 0x202020;
constexpr TColor kEdge = 0x444444;
constexpr TColor kButton = 0x444444;
constexpr TColor kButtonPressed = 0x606060;
constexpr TColor kButtonEdge = 0x909090;

// One line for stderr: a report must not spill over several lines of a log.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// The report must not fail in turn: when even converting its text fails (iconv cannot start
// without memory), the bytes go out as they are.
std::string Utf8Of(const std::string& sjis) {
  try {
    return Cp932ToUtf8(sjis);
  } catch (const std::exception&) {
    return sjis;
  }
}

void FillRect(TBitmap& image, const TRect& rect, TColor color) {
  const TRect area = Intersect(rect, TRect{0, 0, image.Width(), image.Height()});
  for (int y = area.Top; y < area.Bottom; ++y) {
    uint8_t* pixel = image.ScanLine(y) + static_cast<std::ptrdiff_t>(area.Left) * 3;
    for (int x = area.Left; x < area.Right; ++x, pixel += 3) {
      pixel[0] = static_cast<uint8_t>(color >> 16);
      pixel[1] = static_cast<uint8_t>(color >> 8);
      pixel[2] = static_cast<uint8_t>(color);
    }
  }
}

void FrameRect(TBitmap& image, const TRect& r, TColor color) {
  FillRect(image, TRect{r.Left, r.Top, r.Right, r.Top + 1}, color);
  FillRect(image, TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, color);
  FillRect(image, TRect{r.Left, r.Top, r.Left + 1, r.Bottom}, color);
  FillRect(image, TRect{r.Right - 1, r.Top, r.Right, r.Bottom}, color);
}

// The part of a report the box can hold, cut at a character: a report may quote a name of a
// megabyte, and measuring all of it for lines never shown would keep the box from appearing.
std::string Shown(const std::string& text) {
  constexpr std::size_t kMostBytes = 4 * kMostLines * 80;
  std::size_t end = 0;
  while (end < text.size() && end < kMostBytes) end += Utf8At(text, end).Length;
  return text.substr(0, end);
}

bool Inside(const TRect& r, int64_t lParam) {
  const int x = LParamX(lParam);
  const int y = LParamY(lParam);
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

}  // namespace

std::vector<std::string> WrapText(const std::string& text, int64_t width,
                                  const std::function<int64_t(const std::string&)>& measure) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    // The next word with the blank before it, if any.
    std::size_t end = text.find(' ', at + 1);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (measure(line + word) <= width) {
      line += word;
      at = end;
      continue;
    }
    if (!line.empty()) {
      lines.push_back(line);
      line.clear();
      if (text[at] == ' ') ++at;  // the blank the line breaks at is dropped
      continue;
    }
    // A word wider than a line by itself: as many of its characters as fit, at least one.
    std::size_t cut = at;
    while (cut < end) {
      const std::size_t next = cut + Utf8At(text, cut).Length;
      if (cut > at && measure(text.substr(at, next - at)) > width) break;
      cut = next;
    }
    lines.push_back(text.substr(at, cut - at));
    at = cut;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

TMessageBox::TMessageBox(const std::string& title, const std::string& text, TForm* over)
    : native_(Application.Backend().CreateNativeWindow(*this)) {
  const TTextFont font(kTextHeight, 0);
  const int lineHeight = std::max(font.CellHeight(), kTextHeight) + 2;
  lines_ = WrapText(Shown(Utf8Of(text)), kClientWidth - 2 * kMargin,
                    [&font](const std::string& s) { return font.TextWidth(s); });
  if (lines_.size() > static_cast<std::size_t>(kMostLines)) {
    lines_.resize(kMostLines);
    lines_.back() += "…";
  }
  const int textHeight = static_cast<int>(lines_.size()) * lineHeight;
  const int height = kMargin + textHeight + kMargin + kButtonHeight + kMargin;
  image_.SetSize(kClientWidth, height);
  button_ = TRect{(kClientWidth - kButtonWidth) / 2, height - kMargin - kButtonHeight,
                  (kClientWidth + kButtonWidth) / 2, height - kMargin};
  Draw();

  native_->SetCaption(title);
  native_->SetStyle(true, false);
  const TFrameExtents frame = native_->Frame();
  const int outerWidth = kClientWidth + frame.Left + frame.Right;
  const int outerHeight = height + frame.Top + frame.Bottom;
  int left = (Application.Backend().ScreenWidth() - outerWidth) / 2;
  int top = (Application.Backend().ScreenHeight() - outerHeight) / 2;
  if (over != nullptr) {
    left = over->Left() + (over->Width() - outerWidth) / 2;
    top = over->Top() + (over->Height() - outerHeight) / 2;
  }
  native_->SetBounds(std::max(left, 0), std::max(top, 0), kClientWidth, height);
}

TMessageBox::~TMessageBox() = default;

void TMessageBox::Draw() {
  FillRect(image_, TRect{0, 0, image_.Width(), image_.Height()}, kBackground);
  FrameRect(image_, TRect{0, 0, image_.Width(), image_.Height()}, kEdge);
  const TTextFont font(kTextHeight, 0);
  const int lineHeight = std::max(font.CellHeight(), kTextHeight) + 2;
  const TBrush clear{TBrushStyle::bsClear, clWhite};
  int y = kMargin;
  for (const std::string& line : lines_) {
    font.Draw(image_, kMargin, y, line, clWhite, clear);
    y += lineHeight;
  }
  FillRect(image_, button_, buttonPressed_ ? kButtonPressed : kButton);
  FrameRect(image_, button_, kButtonEdge);
  const int64_t okWidth = font.TextWidth("OK");
  font.Draw(image_, button_.Left + static_cast<int>((kButtonWidth - okWidth) / 2),
            button_.Top + (kButtonHeight - font.CellHeight()) / 2, "OK", clWhite, clear);
}

void TMessageBox::Show() {
  native_->SetVisible(true);
  native_->Present(image_);
}

void TMessageBox::WndProc(TMessage& message) {
  if (state_ != TBoxState::Open) return;
  switch (message.Msg) {
    case WM_PAINT:
      native_->Present(image_);
      return;
    case WM_CLOSE:
      End(TBoxState::Dismissed);
      return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // A key held since before the box opened (Return to read on) repeats; only a fresh
      // press answers the box. The system says so: the application's own record of keys down
      // misses a release that went to a window since destroyed (an earlier box).
      if ((message.LParam & KEY_WAS_DOWN) != 0) return;
      if (message.WParam == VK_RETURN || message.WParam == VK_ESCAPE ||
          message.WParam == VK_SPACE) {
        End(TBoxState::Dismissed);
      }
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      buttonPressed_ = Inside(button_, message.LParam);
      break;
    case WM_LBUTTONUP:
      if (buttonPressed_ && Inside(button_, message.LParam)) {
        End(TBoxState::Dismissed);
        return;
      }
      buttonPressed_ = false;
      break;
    default:
      return;
  }
  Draw();
  native_->Present(image_);
}

void TMessageBox::Take(TMessage& message) {
  if (message.Msg == WM_QUIT) {
    Application.DispatchMessage(message);
    End(TBoxState::Quit);
    return;
  }
  if (message.Target == this) {
    Application.DispatchMessage(message);
    return;
  }
  if (message.Msg >= WM_KEYFIRST && message.Msg <= WM_KEYLAST) {
    // The box has the keyboard, whichever of our windows the system gave it to.
    message.Target = this;
    Application.DispatchMessage(message);
    return;
  }
  if ((message.Msg >= WM_MOUSEFIRST && message.Msg <= WM_MOUSELAST) ||
      message.Msg == WM_MOUSEWHEEL) {
    return;  // the box is modal: the other windows take no input
  }
  if (message.Msg == WM_DROPFILES) {
    TakeDroppedItems(message.WParam);
    return;
  }
  if (message.Msg == WM_PAINT || message.Msg == WM_CLOSE) {
    // A window shows what it last showed; the main window's close request ends the program.
    Application.DispatchMessage(message);
    return;
  }
  heldBack_.push_back(message);
}

void TMessageBox::End(TBoxState state) {
  if (state_ != TBoxState::Open) return;
  state_ = state;
  native_->SetVisible(false);
  for (const TMessage& message : heldBack_) Application.Backend().PostMessage(message);
  heldBack_.clear();
}

TBoxState TMessageBox::Pump() {
  TMessage message;
  while (state_ == TBoxState::Open && Application.Backend().PeekMessage(message)) Take(message);
  if (state_ == TBoxState::Open) Application.UpdateForms();
  return state_;
}

TBoxState TMessageBox::Run() {
  while (Pump() == TBoxState::Open) Application.Backend().WaitMessage(kLongestWaitMs);
  return state_;
}

// Here rather than in Application.cpp: the box is drawn with forms and text, which build on the
// application object.
void TApplication::ShowException(const std::exception& error) {
  // Reports quote the story's names and lines, and so whatever control characters they hold:
  // those are escaped, on stderr and in the box alike, so that the box shows the same text.
  const std::string text = PrintableShiftJis(OneLine(error.what()));
  const std::string title = Title.empty() ? std::string("Error") : Title;
  std::fprintf(stderr, "%s: %s\n", Utf8Of(title).c_str(), Utf8Of(text).c_str());
  std::fflush(stderr);
  try {
    if (backend_->ShowMessageBox(title, text, MainWindowShown())) return;
    // A report made while the program ends (its teardown) keeps nobody waiting.
    if (terminated_) return;
    TMessageBox box(title, text, MainWindowShown() != nullptr ? mainForm_ : nullptr);
    box.Show();
    box.Run();
  } catch (...) {
    // The report has reached stderr; a box that cannot be shown is no reason to stop.
  }
}

void TApplication::ShowNote(const std::string& utf8Text) {
  if (OnNote) {
    OnNote(utf8Text);
  } else {
    WriteNote(utf8Text);
  }
}

void TApplication::WriteNote(const std::string& utf8Text) const {
  const std::string title = Title.empty() ? std::string("Note") : Utf8Of(Title);
  std::fprintf(stderr, "%s: %s\n", title.c_str(), Printable(OneLine(utf8Text)).c_str());
  std::fflush(stderr);
}

}  // namespace platform
