#include "app/UnitForm.h"

#include "app/AppIcon.h"
#include "app/StoryDrop.h"
#include "app/UnitCommon.h"
#include "app/reader/Reading.h"
#include "graphics/UnitBmp.h"
#include "platform/components/Input.h"

TFormMain* FormMain = nullptr;

namespace {

// The form as it was laid out in the designer. The constructor replaces its size and position,
// and the panel's and paint box's bounds; what stays is caption, border and colours.
platform::TFormDesign MainDesign() {
  platform::TFormDesign design;
  design.Left = 198;
  design.Top = 178;
  design.ClientWidth = 737;
  design.ClientHeight = 510;
  design.Caption = "morvi";
  design.BorderStyle = platform::TBorderStyle::bsSingle;
  design.BorderIcons = platform::biSystemMenu | platform::biMinimize;
  return design;
}

constexpr platform::TColor kPanelGrey = 0x444444;

}  // namespace

TFormMain::TFormMain(platform::TComponent* owner)
    : TZelkForm(owner, TDesignSize{kFrameWidth, kFrameHeight}, MainDesign()),
      PntMain(this),
      PageMain(this) {
  PageMain.SetParent(this);
  PageMain.BevelOuter = platform::TBevelCut::bvNone;
  PageMain.Color = kPanelGrey;
  PageMain.SetVisible(false);
  PntMain.SetParent(&PageMain);
  PntMain.SetBounds(0, 0, 105, 105);
  PntMain.OnClick = [this](platform::TObject* sender) { PntMainClick(sender); };
  PntMain.OnDblClick = [this](platform::TObject* sender) { PntMainClick(sender); };
  // Key messages go to the focused window, the form itself; Alt and F10 never get here, as the
  // base window swallows them first.
  OnKeyDown = [this](platform::TObject* sender, uint16_t& key) { FormMainKeyDown(sender, key); };
  // A story folder dropped onto the window is read in place of this one.
  OnDropFiles = [this](platform::TObject*, const platform::TDroppedItems& items) {
    OpenDroppedStory(*this, items);
  };
  OnKeyUp = [this](platform::TObject* sender, uint16_t& key) { FormMainKeyUp(sender, key); };
  OnMouseWheel = [this](platform::TObject* sender, int delta) {
    FormMainMouseWheel(sender, delta);
  };
  PntMain.OnMouseMove = [this](platform::TObject* sender, int x, int y) {
    PntMainMouseMove(sender, x, y);
  };
  PntMain.OnMouseDown = [this](platform::TObject* sender, platform::TMouseButton button, int x,
                               int y) { PntMainMouseDown(sender, button, x, y); };
  OnKeyPress = [this](platform::TObject* sender, char& key) { FormMainKeyPress(sender, key); };
  BorderIcons = platform::biSystemMenu | platform::biMinimize;
  SetIcon(*MakeAppIcon());
  FramePaintBox = &PntMain;

  try {
    InitCommon(*this);
  } catch (...) {
    // A window that fails to be built is destroyed without its destructor: free here what
    // start-up made so far.
    FreeCommon();
    FramePaintBox = nullptr;
    throw;
  }
  FitPanel(PageMain, true);
  PntMain.SetBounds(0, 0, PageMain.Width(), PageMain.Height());
}

TFormMain::~TFormMain() {
  FreeCommon();
  FramePaintBox = nullptr;
}

void TFormMain::PntMainClick(platform::TObject*) {
  // Back in the history, or skipping, the reader takes the click.
  if (!ReadingTakesClick()) StoryScript->Step();
  // The new line reaches the screen now rather than with the next frame.
  ShowStepAtOnce();
}

void TFormMain::FormMainKeyDown(platform::TObject* Sender, uint16_t& Key) {
  if (ReadingKeyDown(Key)) {
    ShowStepAtOnce();
    return;
  }
  // Space and Enter (the keypad's Enter gives the same code) read on like a click.
  if (Key == platform::VK_SPACE || Key == platform::VK_RETURN) PntMainClick(Sender);
}

void TFormMain::FormMainKeyUp(platform::TObject*, uint16_t& Key) {
  ReadingKeyUp(Key);
}

void TFormMain::FormMainMouseWheel(platform::TObject*, int WheelDelta) {
  ReadingWheel(WheelDelta);
  ShowStepAtOnce();
}

void TFormMain::PntMainMouseMove(platform::TObject*, int X, int Y) {
  ReadingPointerMoved(X, Y);
}

void TFormMain::PntMainMouseDown(platform::TObject*, platform::TMouseButton Button, int X, int Y) {
  ReadingMouseDown(Button, X, Y);
}

void TFormMain::FormMainKeyPress(platform::TObject*, char& Key) {
  ReadingKeyPress(Key);
}
