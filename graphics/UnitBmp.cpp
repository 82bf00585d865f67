#include "graphics/UnitBmp.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "graphics/StoryPicture.h"
#include "platform/common/Errors.h"
#include "platform/common/Random.h"
#include "platform/components/Forms.h"
#include "script/StoryFiles.h"

TZelkBitmap* FrameBitmap = nullptr;
TZelkBitmap* SceneBitmap = nullptr;
TZelkBitmap* ImageBitmap = nullptr;
std::string CurrentText;
platform::TPaintBox* FramePaintBox = nullptr;

namespace {

constexpr int kTextX = 15;
constexpr int kTextY = 250;
constexpr int kTextHeight = 14;
constexpr int kShadeBottom = 240;  // the first row below the band; rows 240..279 are never shaded
constexpr int kMinDepth = 30;
constexpr int kMaxDepth = 40;
constexpr int kBandTop = kShadeBottom - kMaxDepth;  // the highest row the shade can reach
// Text is written below the band, so a frame whose picture and line stay changes in the band only.
static_assert(kTextY >= kShadeBottom, "the text lies below the shaded band");

// ScaleChannel for every channel value, numerator and depth the shade uses, so that shading a
// pixel is a look-up instead of three divisions: entry [depth - kMinDepth][numerator][channel].
const std::vector<uint8_t>& ShadeTable() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> values(std::size_t{kMaxDepth - kMinDepth + 1} * (kMaxDepth + 1) * 256);
    for (int depth = kMinDepth; depth <= kMaxDepth; ++depth) {
      for (int numerator = 0; numerator <= kMaxDepth; ++numerator) {
        for (int channel = 0; channel < 256; ++channel) {
          uint8_t value = static_cast<uint8_t>(channel);
          // Numerators above the depth lie outside the band: those pixels stay as they are.
          if (numerator <= depth) ScaleChannel(value, numerator, depth);
          values[(std::size_t(depth - kMinDepth) * (kMaxDepth + 1) + std::size_t(numerator)) * 256 +
                 std::size_t(channel)] = value;
        }
      }
    }
    return values;
  }();
  return table;
}

// The depth of the shade in every column, as the random walk of the last frame drew them.
using TShadeWalk = std::array<uint8_t, kFrameWidth>;
TShadeWalk LastWalk{};

// Shades the band of Rows along Depths, in columns 0 to Columns - 1 and rows above Bottom. In
// column x the band covers the rows from 240 - depth down to 239: the top one keeps its value
// (depth/depth), each row below loses another 1/depth. The table gives ScaleChannel's results;
// rows above the band stay as they are. Row by row, each row's address taken once.
void ShadeBand(const TPixelTable& rows, const TShadeWalk& depths, int columns, int bottom) {
  const uint8_t* const table = ShadeTable().data();
  for (int y = kBandTop; y < std::min(bottom, kShadeBottom); ++y) {
    const int numerator = kShadeBottom - y;
    uint8_t* pixel = &rows[y][0].Blue;
    for (int x = 0; x < columns; ++x, pixel += sizeof(TPixel)) {
      const int columnDepth = depths[static_cast<std::size_t>(x)];
      if (numerator >= columnDepth) continue;
      const uint8_t* scale =
          table +
          (std::size_t(columnDepth - kMinDepth) * (kMaxDepth + 1) + std::size_t(numerator)) * 256;
      pixel[0] = scale[pixel[0]];
      pixel[1] = scale[pixel[1]];
      pixel[2] = scale[pixel[2]];
    }
  }
}

// What the previous frame was made from and what it left in the bitmaps. When every part of it
// is as it was, composing the next frame changes the shaded band and nothing else: rows 0 to 199
// and 240 to 279 of the scene, the frame and the paint box would be written with the values they
// already hold.
struct TLastFrame {
  const TZelkBitmap* image = nullptr;
  const TZelkBitmap* scene = nullptr;
  const TZelkBitmap* frame = nullptr;
  const platform::TPaintBox* box = nullptr;
  uint64_t imageStamp = 0, sceneStamp = 0, frameStamp = 0, boxStamp = 0;
  std::string text;
  platform::TFont font;
  platform::TBrush brush;
  bool valid = false;
};
TLastFrame LastFrame;

uint64_t BoxStamp(platform::TPaintBox* box) {
  return box == nullptr ? 0 : box->Canvas().Surface().ChangeStamp();
}

bool SameFont(const platform::TFont& a, const platform::TFont& b) {
  return a.Height == b.Height && a.Style == b.Style && a.Color == b.Color;
}

bool OnlyTheBandChanges() {
  const TLastFrame& last = LastFrame;
  const platform::TCanvas& canvas = FrameBitmap->Canvas();
  return last.valid && last.image == ImageBitmap && last.scene == SceneBitmap &&
         last.frame == FrameBitmap && last.box == FramePaintBox &&
         last.imageStamp == ImageBitmap->ChangeStamp() &&
         last.sceneStamp == SceneBitmap->ChangeStamp() &&
         last.frameStamp == FrameBitmap->ChangeStamp() &&
         last.boxStamp == BoxStamp(FramePaintBox) && last.text == CurrentText &&
         SameFont(last.font, canvas.Font) && last.brush.Style == canvas.Brush.Style &&
         last.brush.Color == canvas.Brush.Color;
}

void RememberFrame() {
  TLastFrame& last = LastFrame;
  last.image = ImageBitmap;
  last.scene = SceneBitmap;
  last.frame = FrameBitmap;
  last.box = FramePaintBox;
  last.imageStamp = ImageBitmap->ChangeStamp();
  last.sceneStamp = SceneBitmap->ChangeStamp();
  last.frameStamp = FrameBitmap->ChangeStamp();
  last.boxStamp = BoxStamp(FramePaintBox);
  if (last.text != CurrentText) last.text = CurrentText;
  last.font = FrameBitmap->Canvas().Font;
  last.brush = FrameBitmap->Canvas().Brush;
  last.valid = true;
}

}  // namespace

void CreateBitmaps() {
  FrameBitmap = new TZelkBitmap;
  SceneBitmap = new TZelkBitmap;
  ImageBitmap = new TZelkBitmap;
  FrameBitmap->Resize(kFrameWidth, kFrameHeight);
  SceneBitmap->ResizeFill(kFrameWidth, kFrameHeight, PixelBlack);
  FrameBitmap->SetTextStyle(kTextHeight, platform::fsItalic, platform::clWhite);
}

void FreeBitmaps() {
  delete FrameBitmap;
  delete SceneBitmap;
  delete ImageBitmap;
  LastFrame = TLastFrame{};
}

void RenderFrame() {
  if (OnlyTheBandChanges()) {
    // The same steps as below, each on the rows of the band alone; the line on the frame stays.
    constexpr int kBandRows = kShadeBottom - kBandTop;
    SceneBitmap->Canvas().CopyFrom(0, kBandTop, ImageBitmap->Width(), kBandRows,
                                   ImageBitmap->Canvas(), 0, kBandTop);
    ApplyShade();
    FrameBitmap->Canvas().CopyFrom(0, kBandTop, SceneBitmap->Width(), kBandRows,
                                   SceneBitmap->Canvas(), 0, kBandTop);
    if (FramePaintBox != nullptr) {
      FramePaintBox->Canvas().CopyFrom(0, kBandTop, FrameBitmap->Width(), kBandRows,
                                       FrameBitmap->Canvas(), 0, kBandTop);
    }
  } else {
    ImageBitmap->DrawTo(*SceneBitmap, 0, 0);
    ApplyShade();
    SceneBitmap->DrawTo(*FrameBitmap, 0, 0);
    FrameBitmap->DrawText(kTextX, kTextY, CurrentText);
    if (FramePaintBox != nullptr) FrameBitmap->PaintTo(*FramePaintBox);
  }
  RememberFrame();
}

namespace {

// Copies onto the paint box the rows in which the frame differs from what the box holds, as one
// block from the first such row to the last; nothing when none does.
void CopyRowsThatDiffer(platform::TPaintBox& box) {
  const platform::TBitmap& frame = *FrameBitmap;
  const platform::TBitmap& shown = std::as_const(box.Canvas()).Surface();
  const int width = std::min(frame.Width(), shown.Width());
  const int height = std::min(frame.Height(), shown.Height());
  if (width <= 0) return;
  const std::size_t bytes = std::size_t(width) * sizeof(TPixel);
  int first = -1;
  int last = -1;
  for (int y = 0; y < height; ++y) {
    if (std::memcmp(frame.ScanLine(y), shown.ScanLine(y), bytes) == 0) continue;
    if (first < 0) first = y;
    last = y;
  }
  if (first < 0) return;
  box.Canvas().CopyFrom(0, first, width, last - first + 1, frame.Canvas(), 0, first);
}

}  // namespace

void ShowStepAtOnce() {
  const TLastFrame& last = LastFrame;
  // Before the first frame, or with the bitmaps or the box replaced, the loop's next frame shows
  // everything; so it does when something else drew on the scene, the frame or the box.
  if (FramePaintBox == nullptr || !last.valid || last.image != ImageBitmap ||
      last.scene != SceneBitmap || last.frame != FrameBitmap || last.box != FramePaintBox ||
      last.sceneStamp != SceneBitmap->ChangeStamp() ||
      last.frameStamp != FrameBitmap->ChangeStamp() || last.boxStamp != BoxStamp(FramePaintBox)) {
    return;
  }
  const platform::TCanvas& canvas = FrameBitmap->Canvas();
  const bool newPicture = last.imageStamp != ImageBitmap->ChangeStamp();
  const bool newLine = last.text != CurrentText || !SameFont(last.font, canvas.Font) ||
                       last.brush.Style != canvas.Brush.Style ||
                       last.brush.Color != canvas.Brush.Color;
  if (!newPicture && !newLine) return;
  if (newPicture) {
    // The new picture under the shade as the last frame drew it, in the frame alone: the scene
    // and the random walk stay for the loop's next frame, which composes all of it as ever.
    SceneBitmap->DrawTo(*FrameBitmap, 0, 0);
    ImageBitmap->DrawTo(*FrameBitmap, 0, 0);
    ShadeBand(FrameBitmap->Rows, LastWalk, std::min(ImageBitmap->Width(), kFrameWidth),
              ImageBitmap->Height());
  } else {
    // Only the rows under the band hold the line; the scene's rows there are the picture's.
    constexpr int kRowsUnder = kFrameHeight - kShadeBottom;
    FrameBitmap->Canvas().CopyFrom(0, kShadeBottom, SceneBitmap->Width(), kRowsUnder,
                                   SceneBitmap->Canvas(), 0, kShadeBottom);
  }
  FrameBitmap->DrawText(kTextX, kTextY, CurrentText);
  CopyRowsThatDiffer(*FramePaintBox);
  // With the picture unchanged, the frame and the box now hold what composing all of it would
  // give (the band as the last frame left it), so the next frame may compose the band alone.
  if (!newPicture) RememberFrame();
}

void ApplyShade() {
  // The random walk first, one depth per column, drawn in the same order as ever; it is kept for
  // a step shown between frames (ShowStepAtOnce).
  TShadeWalk& depths = LastWalk;
  int depth = kMinDepth + platform::Random(kMaxDepth - kMinDepth + 1);
  for (int x = 0; x < kFrameWidth; ++x) {
    depth += platform::Random(3) - 1;
    if (depth < kMinDepth) depth = kMinDepth;
    if (depth > kMaxDepth) depth = kMaxDepth;
    depths[static_cast<std::size_t>(x)] = static_cast<uint8_t>(depth);
  }
  ShadeBand(SceneBitmap->Rows, depths, kFrameWidth, kShadeBottom);
}

void ScaleChannel(uint8_t& Channel, int Numerator, int Denominator) {
  // Numerator never exceeds Denominator here, so the result fits the byte it came from.
  Channel = static_cast<uint8_t>(Channel * Numerator / Denominator);
}

void OnTextPage(TStringDynArray Page) {
  // A click that was queued when the story ended steps the finished engine, which delivers an
  // empty page: the line on display simply stays.
  if (Page.empty()) return;
  CurrentText = Page[0];
}

void OnImageCommand(TStringDynArray Tokens) {
  if (Tokens.size() < 2) throw platform::ERangeError("#image needs a file name");
  // What is on screen now, unshaded: the scene with the picture over it. Only a picture with
  // see-through parts needs it, which is not known before it is read.
  TZelkBitmap before;
  before.SetSize(SceneBitmap->Width(), SceneBitmap->Height());
  before.Canvas().CopyFrom(0, 0, SceneBitmap->Width(), SceneBitmap->Height(), SceneBitmap->Canvas(),
                           0, 0);
  before.BuildPixelTable();
  ImageBitmap->DrawTo(before, 0, 0);
  // By its name, or failing that by its content (StoryPicture.h).
  LoadStoryPicture(*ImageBitmap, DatFile(Tokens[1]));
  // A picture with see-through parts is blended over what was on screen before it, once: the
  // frames then draw it as they draw any picture.
  ImageBitmap->ComposeOver(before);
}
