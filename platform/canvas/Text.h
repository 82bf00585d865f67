#pragma once
// Text drawing for the canvas: the system's Japanese gothic face, found through fontconfig, and
// opened with SDL_ttf at the point size that gives the requested character cell.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas/Bitmap.h"
#include "platform/canvas/TextFace.h"

namespace platform {

// Asks fontconfig for "sans-serif:lang=ja". Looked up once per process; the first lookup that
// finds no Japanese face, or no face at all, writes one warning line to stderr. Characters the
// face lacks are drawn with the face the system offers for them (LookUpFallbackFace), looked up
// once each the first time one is drawn or measured, when code page 932 has no form for them: a
// line of Shift-JIS text is drawn by the Japanese face alone, exactly as it always was.
const TFontFace& DefaultTextFace();

// A piece of UTF-8 text drawn with one font (a TTF_Font, kept opaque).
struct TTextRun {
  void* Font = nullptr;
  std::string Utf8;
};

// One opened font: a face at the size and style a canvas font asks for. Never raises for lack
// of fonts; without one, Valid() is false and nothing is drawn.
class TTextFont {
 public:
  TTextFont(int height, TFontStyles style);
  ~TTextFont();
  TTextFont(const TTextFont&) = delete;
  TTextFont& operator=(const TTextFont&) = delete;

  bool Valid() const { return font_ != nullptr; }
  bool Matches(int height, TFontStyles style) const { return height == height_ && style == style_; }
  // The character cell (ascent + descent) in pixels, as SDL_ttf measures it.
  int CellHeight() const;

  // The width in pixels that UTF-8 text takes when drawn in this font; 0 without a font. Text
  // of any length is measured (a long one piece by piece, within a pixel or so a piece).
  int64_t TextWidth(std::string_view utf8) const;
  // Whether the face, or the face the system offers in its place, has a glyph for Character
  // (without one a box or nothing shows).
  bool HasGlyph(char32_t character) const;

  struct TArea {
    int X = 0, Y = 0, Width = 0, Height = 0;
  };

  // Draws UTF-8 text with the top-left of its cells at (X, Y), blended onto Surface and clipped
  // to it; with Brush solid its cells are filled first. Returns the part of Surface it changed
  // (empty when nothing was drawn).
  TArea Draw(TBitmap& surface, int x, int y, std::string utf8, TColor color,
             const TBrush& brush) const;

 private:
  struct TRendered;   // the last text rendered, with what it was rendered from
  struct TFallbacks;  // the faces opened for characters this one lacks

  // The font (a TTF_Font) that draws Character: this one, or a fallback that has a glyph for it.
  void* FontFor(char32_t character) const;
  // Text cut where the font that draws it changes; empty when this font draws all of it.
  std::vector<TTextRun> Runs(std::string_view utf8) const;

  int height_;
  TFontStyles style_;
  void* font_ = nullptr;  // TTF_Font, kept opaque so that no caller sees SDL_ttf
  bool hasReplacementGlyph_ = false;
  int pointSize_ = 0;
  int ttfStyle_ = 0;
  mutable std::unique_ptr<TFallbacks> fallbacks_;
  // A story line is drawn twenty times a second and changes once a click: shaping and
  // rasterising it again each time would be most of the cost of a frame.
  mutable std::unique_ptr<TRendered> last_;
};

}  // namespace platform
