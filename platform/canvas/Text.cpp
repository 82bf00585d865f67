#include "platform/canvas/Text.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/canvas/TextFace.h"
#include "platform/common/Utf8.h"
#include "platform/text/BeyondShiftJis.h"
#include "platform/text/Cp932.h"

namespace platform {

namespace {

// The cell a zero height stands for, and the largest cell drawn: a larger one would only take
// memory for glyphs far bigger than any surface of this program.
constexpr int kDefaultCell = 13;
constexpr int kLargestCell = 1024;

// U+3013 GETA MARK, the mark Japanese typesetting uses for a character that cannot be shown;
// drawn in place of U+FFFD when the face has no glyph for that.
constexpr std::string_view kGetaMark = "\xE3\x80\x93";

TTF_Font* Font(void* font) {
  return static_cast<TTF_Font*>(font);
}

void Warn(const std::string& message) {
  std::fprintf(stderr, "morvi: warning: %s\n", message.c_str());
}

// Keeps SDL_ttf initialised while a font is open. SDL_ttf counts its initialisations, so every
// font holds one of its own and the library goes down with the last font.
bool AcquireTtf() {
  return TTF_Init() == 0;
}

// Renders as much of UTF-8 text as can show in Room pixels, blended in Color; null on failure.
// Without a glyph of its own for U+FFFD the face shows the geta mark in its place.
SDL_Surface* Render(TTF_Font* font, std::string utf8, int64_t room, TColor color,
                    bool hasReplacementGlyph) {
  if (!hasReplacementGlyph) {
    for (std::size_t at = utf8.find(kUtf8Replacement); at != std::string::npos;
         at = utf8.find(kUtf8Replacement, at + kGetaMark.size())) {
      utf8.replace(at, kUtf8Replacement.size(), kGetaMark);
    }
  }

  // Only what can show is rendered, so a line of any length costs no more than one as wide as
  // the surface. Every character advances the pen by at least a pixel, so no more than Room
  // characters (and one cut at the edge) can show; SDL_ttf then finds the exact count.
  const auto cutAfter = [&utf8](int64_t characters) {
    std::size_t at = 0;
    for (int64_t n = 0; at < utf8.size(); ++at) {
      if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80 && n++ == characters) break;
    }
    utf8.resize(at);
  };
  cutAfter(room + 1);
  int extent = 0;
  int count = 0;
  const int measureWidth = static_cast<int>(std::min<int64_t>(room, INT32_MAX));
  if (TTF_MeasureUTF8(font, utf8.c_str(), measureWidth, &extent, &count) == 0) {
    cutAfter(int64_t{count} + 2);
  }

  const SDL_Color fore{static_cast<Uint8>(color & 0xFF), static_cast<Uint8>(color >> 8 & 0xFF),
                       static_cast<Uint8>(color >> 16 & 0xFF), 255};
  return TTF_RenderUTF8_Blended(font, utf8.c_str(), fore);
}

// Renders runs of text, each in its own font, one after the other on the first font's baseline,
// as much as can show in Room pixels; null on failure. The result is as Render's: every pixel
// the text colour, its alpha the coverage.
SDL_Surface* RenderRuns(TTF_Font* first, std::vector<TTextRun>& runs, int64_t room, TColor color,
                        bool hasReplacementGlyph) {
  std::vector<std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>> rendered;
  std::vector<int> offsets;
  int64_t width = 0;
  for (TTextRun& run : runs) {
    if (width > room) break;
    TTF_Font* font = static_cast<TTF_Font*>(run.Font);
    SDL_Surface* surface = Render(font, std::move(run.Utf8), room - width, color,
                                  font == first ? hasReplacementGlyph : true);
    if (surface == nullptr) continue;
    rendered.emplace_back(surface, &SDL_FreeSurface);
    offsets.push_back(TTF_FontAscent(first) - TTF_FontAscent(font));
    width += surface->w;
  }
  const int height = TTF_FontHeight(first);
  if (rendered.empty() || width <= 0 || height <= 0) return nullptr;
  SDL_Surface* out =
      SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(std::min<int64_t>(width, INT32_MAX)),
                                     height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (out == nullptr) return nullptr;
  SDL_FillRect(out, nullptr, 0);
  const Uint32 rgb = (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
  int x = 0;
  for (std::size_t i = 0; i < rendered.size(); ++i) {
    const SDL_Surface* run = rendered[i].get();
    for (int row = 0; row < run->h; ++row) {
      const int y = row + offsets[i];
      if (y < 0 || y >= out->h) continue;
      const auto* from = reinterpret_cast<const Uint32*>(static_cast<const uint8_t*>(run->pixels) +
                                                         std::ptrdiff_t{row} * run->pitch);
      auto* to = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(out->pixels) +
                                           std::ptrdiff_t{y} * out->pitch);
      for (int col = 0; col < run->w && x + col < out->w; ++col) {
        const Uint32 a = from[col] >> 24;
        if (a == 0) continue;
        // Coverage adds up where slanted glyphs of two runs meet.
        const Uint32 b = to[x + col] >> 24;
        to[x + col] = (a + b * (255 - a) / 255) << 24 | rgb;
      }
    }
    x += run->w;
  }
  return out;
}

}  // namespace

const TFontFace& DefaultTextFace() {
  static const TFontFace face = LookUpTextFace();
  return face;
}

TTextFont::TTextFont(int height, TFontStyles style) : height_(height), style_(style) {
  const TFontFace& face = DefaultTextFace();
  if (face.File.empty() || !AcquireTtf()) return;

  // A positive height is the character cell; a negative one, as on the original platform, the
  // character height without internal leading, which is what a point size at 72 dpi gives.
  const bool cell = height >= 0;
  const int wanted = std::clamp(height == 0  ? kDefaultCell
                                : height < 0 ? -height
                                             : height,
                                1, kLargestCell);
  TTF_Font* font = TTF_OpenFontIndex(face.File.c_str(), wanted, face.Index);
  if (font == nullptr) {
    static bool warned = false;
    if (!warned) Warn("cannot open the font " + face.File + ": " + TTF_GetError());
    warned = true;
    TTF_Quit();
    return;
  }
  pointSize_ = wanted;
  if (cell) {
    // Find the largest point size whose cell is not taller than the one asked for. Faces put
    // their cell near the point size, so a first proportional guess and a few steps suffice.
    int size = wanted;
    int measured = TTF_FontHeight(font);
    if (measured != wanted && measured > 0) {
      size = std::max(1, static_cast<int>(static_cast<long>(size) * wanted / measured));
      TTF_SetFontSize(font, size);
    }
    for (int step = 0; step < 8 && size > 1 && TTF_FontHeight(font) > wanted; ++step) {
      TTF_SetFontSize(font, --size);
    }
    for (int step = 0; step < 8; ++step) {
      TTF_SetFontSize(font, size + 1);
      if (TTF_FontHeight(font) > wanted) break;
      ++size;
    }
    TTF_SetFontSize(font, size);
    pointSize_ = size;
  }
  int ttfStyle = TTF_STYLE_NORMAL;
  if (style & fsBold) ttfStyle |= TTF_STYLE_BOLD;
  if (style & fsItalic) ttfStyle |= TTF_STYLE_ITALIC;
  if (style & fsUnderline) ttfStyle |= TTF_STYLE_UNDERLINE;
  if (style & fsStrikeOut) ttfStyle |= TTF_STYLE_STRIKETHROUGH;
  TTF_SetFontStyle(font, ttfStyle);
  hasReplacementGlyph_ = TTF_GlyphIsProvided32(font, 0xFFFD) != 0;
  font_ = font;
  ttfStyle_ = ttfStyle;
}

struct TTextFont::TRendered {
  std::string Text;  // as given to Draw
  int64_t Room = 0;  // the pixels from the pen to the surface's right edge
  TColor Color = 0;
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> Surface{nullptr, &SDL_FreeSurface};
};

struct TTextFont::TFallbacks {
  std::map<std::pair<std::string, int>, TTF_Font*> Open;  // by file and face index
  std::unordered_map<char32_t, TTF_Font*> For;            // null: no face has it
  ~TFallbacks() {
    for (const auto& [face, font] : Open) {
      if (font != nullptr) TTF_CloseFont(font);
    }
  }
};

void* TTextFont::FontFor(char32_t character) const {
  TTF_Font* font = Font(font_);
  // The replacement mark stays with this face, which draws the geta mark in its place.
  if (character < 0x20 || character == 0xFFFD || TTF_GlyphIsProvided32(font, character) != 0) {
    return font;
  }
  if (!fallbacks_) fallbacks_ = std::make_unique<TFallbacks>();
  const auto known = fallbacks_->For.find(character);
  if (known != fallbacks_->For.end()) return known->second != nullptr ? known->second : font;
  TTF_Font* found = nullptr;
  // A character of code page 932 stays with the Japanese face, box and all, so that a
  // Shift-JIS story draws exactly as it always did (IPAGothic lacks ∑ and the user-defined
  // characters, for one).
  std::string utf8;
  AppendUtf8(character, utf8);
  if (Utf8ToCp932(utf8) != "?") {
    fallbacks_->For.emplace(character, nullptr);
    return font;
  }
  // A face already open for other characters serves first: a Korean line asks fontconfig once,
  // not once a syllable (half a millisecond each).
  for (const auto& [key, open] : fallbacks_->Open) {
    if (open != nullptr && TTF_GlyphIsProvided32(open, character) != 0) {
      fallbacks_->For.emplace(character, open);
      return open;
    }
  }
  const TFontFace face = LookUpFallbackFace(character);
  if (!face.File.empty()) {
    const auto key = std::make_pair(face.File, face.Index);
    const auto open = fallbacks_->Open.find(key);
    if (open != fallbacks_->Open.end()) {
      found = open->second;
    } else {
      found = TTF_OpenFontIndex(face.File.c_str(), pointSize_, face.Index);
      if (found != nullptr) TTF_SetFontStyle(found, ttfStyle_);
      fallbacks_->Open.emplace(key, found);
    }
    if (found != nullptr && TTF_GlyphIsProvided32(found, character) == 0) found = nullptr;
  }
  fallbacks_->For.emplace(character, found);
  return found != nullptr ? found : font;
}

std::vector<TTextRun> TTextFont::Runs(std::string_view utf8) const {
  std::vector<TTextRun> runs;
  bool others = false;
  for (std::size_t at = 0; at < utf8.size();) {
    const TStep step = Utf8At(utf8, at);
    void* font = step.Why == nullptr ? FontFor(step.Character) : font_;
    others = others || font != font_;
    if (runs.empty() || runs.back().Font != font) runs.push_back({font, std::string()});
    runs.back().Utf8.append(utf8.substr(at, step.Length));
    at += step.Length;
  }
  if (!others) runs.clear();
  return runs;
}

TTextFont::~TTextFont() {
  fallbacks_.reset();  // closed while SDL_ttf is still up
  if (font_ == nullptr) return;
  TTF_CloseFont(Font(font_));
  TTF_Quit();
}

int TTextFont::CellHeight() const {
  return font_ == nullptr ? 0 : TTF_FontHeight(Font(font_));
}

int64_t TTextFont::TextWidth(std::string_view utf8) const {
  if (font_ == nullptr) return 0;
  // Drawing ends at a NUL, as C strings do; so does the width.
  utf8 = utf8.substr(0, utf8.find('\0'));
  if (const std::vector<TTextRun> runs = Runs(utf8); !runs.empty()) {
    // Drawn by more than one face: each run measured with its own.
    int64_t total = 0;
    for (const TTextRun& run : runs) {
      int width = 0;
      int height = 0;
      if (TTF_SizeUTF8(Font(run.Font), run.Utf8.c_str(), &width, &height) == 0) total += width;
    }
    return total;
  }
  // SDL_ttf keeps the pen position in a 32-bit int of 1/64 pixels, which wraps for a line of a
  // few million characters, and holds every glyph's position at once: a long line is measured
  // in pieces, cut where a character begins, and their widths are added up.
  constexpr std::size_t kPiece = 16 * 1024;
  int64_t total = 0;
  std::string piece;
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t end = std::min(utf8.size(), at + kPiece);
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
    piece.assign(utf8.substr(at, end - at));
    int width = 0;
    int height = 0;
    if (TTF_SizeUTF8(Font(font_), piece.c_str(), &width, &height) == 0) total += width;
    at = end;
  }
  return total;
}

bool TTextFont::HasGlyph(char32_t character) const {
  if (font_ == nullptr) return false;
  void* font = FontFor(character);
  return TTF_GlyphIsProvided32(Font(font), character) != 0;
}

TTextFont::TArea TTextFont::Draw(TBitmap& surface, int x, int y, std::string utf8, TColor color,
                                 const TBrush& brush) const {
  if (font_ == nullptr || utf8.empty()) return {};
  TTF_Font* font = Font(font_);
  const int64_t room = int64_t{surface.Width()} - x;
  if (room <= 0 || y >= surface.Height()) return {};

  if (!last_ || last_->Room != room || last_->Color != color || last_->Text != utf8) {
    auto fresh = std::make_unique<TRendered>();
    fresh->Text = utf8;
    fresh->Room = room;
    fresh->Color = color;
    std::vector<TTextRun> runs = Runs(utf8);
    fresh->Surface.reset(runs.empty()
                             ? Render(font, std::move(utf8), room, color, hasReplacementGlyph_)
                             : RenderRuns(font, runs, room, color, hasReplacementGlyph_));
    last_ = std::move(fresh);
  }
  const SDL_Surface* rendered = last_->Surface.get();
  if (rendered == nullptr) return {};

  // Clip the rendered block to the surface.
  const int64_t left = std::max<int64_t>(0, -int64_t{x});
  const int64_t top = std::max<int64_t>(0, -int64_t{y});
  const int64_t right = std::min<int64_t>(rendered->w, int64_t{surface.Width()} - x);
  const int64_t bottom = std::min<int64_t>(rendered->h, int64_t{surface.Height()} - y);
  if (left >= right || top >= bottom) return {};

  if (brush.Style == TBrushStyle::bsSolid) {
    const uint8_t back[3] = {static_cast<uint8_t>(brush.Color >> 16 & 0xFF),
                             static_cast<uint8_t>(brush.Color >> 8 & 0xFF),
                             static_cast<uint8_t>(brush.Color & 0xFF)};
    for (int64_t row = top; row < bottom; ++row) {
      uint8_t* target = surface.ScanLine(static_cast<int>(y + row));
      for (int64_t col = left; col < right; ++col) {
        std::memcpy(target + (x + col) * 3, back, 3);
      }
    }
  }

  const TArea changed{static_cast<int>(x + left), static_cast<int>(y + top),
                      static_cast<int>(right - left), static_cast<int>(bottom - top)};

  // Blended output is ARGB8888: every pixel holds the text colour, its alpha the coverage.
  const auto* pixels = static_cast<const uint8_t*>(rendered->pixels);
  for (int64_t row = top; row < bottom; ++row) {
    const auto* source = reinterpret_cast<const Uint32*>(pixels + row * rendered->pitch);
    uint8_t* target = surface.ScanLine(static_cast<int>(y + row));
    for (int64_t col = left; col < right; ++col) {
      const Uint32 argb = source[col];
      const unsigned alpha = argb >> 24;
      if (alpha == 0) continue;
      uint8_t* pixel = target + (x + col) * 3;
      const unsigned channel[3] = {argb & 0xFF, argb >> 8 & 0xFF, argb >> 16 & 0xFF};
      for (int c = 0; c < 3; ++c) {
        pixel[c] =
            static_cast<uint8_t>((channel[c] * alpha + pixel[c] * (255 - alpha) + 127) / 255);
      }
    }
  }
  return changed;
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
  if (text.empty()) return;
  if (!font_ || !font_->Matches(Font.Height, Font.Style)) {
    font_.reset();  // close the old font before opening the new one
    font_ = std::make_unique<TTextFont>(Font.Height, Font.Style);
  }
  // A character takes at most six bytes (one beyond Shift-JIS, BeyondShiftJis.h) and advances
  // at least a pixel, so bytes beyond six times the room to the right edge can never show; they
  // are not even converted.
  const int64_t room = int64_t{surface_.Width()} - x;
  if (room <= 0) return;
  const auto keep = static_cast<std::size_t>(std::min<int64_t>(6 * (room + 2), INT32_MAX));
  const TTextFont::TArea changed =
      font_->Draw(surface_, x, y, Cp932ToUtf8(text.substr(0, keep)), Font.Color, Brush);
  if (OnChange && changed.Width > 0) OnChange(changed.X, changed.Y, changed.Width, changed.Height);
}

}  // namespace platform
