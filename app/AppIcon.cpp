#include "app/AppIcon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

// The design, in the units of its 32 x 32 grid.
constexpr double kGrid = 32.0;
constexpr double kHorizon = 21.0;
constexpr double kMoonX = 19.0;
constexpr double kMoonY = 11.0;
constexpr double kMoonRadius = 6.0;  // the middle of its one-unit soft rim
constexpr double kHaloInner = 6.5;   // the halo starts just outside the rim...
constexpr double kHaloOuter = 10.0;  // ...and fades out here
constexpr double kPathHalfWidth = 3.5;
constexpr double kPathNarrowing = 0.15;  // per unit below the horizon
constexpr double kPathStrength = 0.8;    // in its middle, falling off...
constexpr double kPathFalloff = 0.2;     // ...by this much per unit to the side

struct TRgb {
  double R, G, B;
};

constexpr TRgb kSkyTop{18, 24, 64};
constexpr TRgb kSkyAtHorizon{70, 60, 120};  // the night sky, lighter near the sea
constexpr TRgb kSeaTop{20, 40, 90};
constexpr TRgb kSeaBottom{8, 14, 40};
constexpr TRgb kPath{250, 230, 160};  // the moon's path on the water
constexpr TRgb kMoon{252, 236, 170};
constexpr TRgb kHalo{150, 140, 170};

TRgb Mix(TRgb a, TRgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}

uint8_t Byte(double v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

// The colour at (U, V) of the grid, for pixels Pixel grid units wide.
TRgb IconPoint(double u, double v, double pixel) {
  TRgb colour;
  if (v < kHorizon) {
    colour = Mix(kSkyTop, kSkyAtHorizon, v / kHorizon);
  } else {
    colour = Mix(kSeaTop, kSeaBottom, (v - kHorizon) / (kGrid - kHorizon));
    // Broken bright strokes under the moon, on every other row of the grid, narrowing with
    // distance.
    const double fromPath = std::abs(u - kMoonX);
    if (fromPath < kPathHalfWidth - (v - kHorizon) * kPathNarrowing &&
        static_cast<int>(std::floor(v)) % 2 == 0) {
      colour = Mix(colour, kPath, kPathStrength - fromPath * kPathFalloff);
    }
  }
  // The moon, its rim soft over one pixel whatever the size, and a halo around it.
  const double dist = std::hypot(u - kMoonX, v - kMoonY);
  const double cover = std::clamp((kMoonRadius - dist) / pixel + 0.5, 0.0, 1.0);
  if (cover > 0) colour = Mix(colour, kMoon, cover);
  if (dist >= kHaloInner && dist < kHaloOuter) {
    colour = Mix(colour, kHalo, (kHaloOuter - dist) / kHaloOuter);
  }
  return colour;
}

std::string Hex(TRgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", Byte(c.R), Byte(c.G), Byte(c.B));
  return text;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

std::unique_ptr<platform::TBitmap> MakeAppIcon(int size) {
  if (size < 1) throw std::invalid_argument("an icon needs at least one pixel");
  const double pixel = kGrid / size;
  // Below the grid's own size a pixel covers several grid points: it shows their average.
  const int samples = static_cast<int>(std::ceil(pixel));
  auto icon = std::make_unique<platform::TBitmap>();
  icon->SetSize(size, size);
  for (int y = 0; y < size; ++y) {
    uint8_t* row = icon->ScanLine(y);
    for (int x = 0; x < size; ++x) {
      TRgb sum{0, 0, 0};
      for (int j = 0; j < samples; ++j) {
        for (int i = 0; i < samples; ++i) {
          const TRgb c = IconPoint((x + (i + 0.5) / samples) * pixel,
                                   (y + (j + 0.5) / samples) * pixel, pixel / samples);
          sum = {sum.R + c.R, sum.G + c.G, sum.B + c.B};
        }
      }
      const double n = samples * samples;
      row[3 * x] = Byte(sum.B / n);
      row[3 * x + 1] = Byte(sum.G / n);
      row[3 * x + 2] = Byte(sum.R / n);
    }
  }
  return icon;
}

std::string AppIconSvg() {
  const auto stop = [](double offset, TRgb colour, double opacity) {
    return "<stop offset=\"" + Number(offset) + "\" stop-color=\"" + Hex(colour) +
           "\" stop-opacity=\"" + Number(opacity) + "\"/>";
  };
  const double pathLeft = kMoonX - kPathHalfWidth;
  const double pathEdge = kPathStrength - kPathHalfWidth * kPathFalloff;
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 " +
      Number(kGrid) + " " + Number(kGrid) + "\">\n<defs>\n";
  svg +=
      "<linearGradient id=\"sky\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"0\" "
      "y2=\"" +
      Number(kHorizon) + "\">" + stop(0, kSkyTop, 1) + stop(1, kSkyAtHorizon, 1) +
      "</linearGradient>\n";
  svg += "<linearGradient id=\"sea\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"" +
         Number(kHorizon) + "\" x2=\"0\" y2=\"" + Number(kGrid) + "\">" + stop(0, kSeaTop, 1) +
         stop(1, kSeaBottom, 1) + "</linearGradient>\n";
  svg += "<linearGradient id=\"path\" gradientUnits=\"userSpaceOnUse\" x1=\"" + Number(pathLeft) +
         "\" y1=\"0\" x2=\"" + Number(kMoonX + kPathHalfWidth) + "\" y2=\"0\">" +
         stop(0, kPath, pathEdge) + stop(0.5, kPath, kPathStrength) + stop(1, kPath, pathEdge) +
         "</linearGradient>\n";
  const double inner = kHaloInner / kHaloOuter;
  svg += "<radialGradient id=\"halo\" gradientUnits=\"userSpaceOnUse\" cx=\"" + Number(kMoonX) +
         "\" cy=\"" + Number(kMoonY) + "\" r=\"" + Number(kHaloOuter) + "\">" +
         stop(inner, kHalo, 0) + stop(inner, kHalo, (kHaloOuter - kHaloInner) / kHaloOuter) +
         stop(1, kHalo, 0) + "</radialGradient>\n</defs>\n";
  svg += "<rect width=\"" + Number(kGrid) + "\" height=\"" + Number(kHorizon) +
         "\" fill=\"url(#sky)\"/>\n";
  svg += "<rect y=\"" + Number(kHorizon) + "\" width=\"" + Number(kGrid) + "\" height=\"" +
         Number(kGrid - kHorizon) + "\" fill=\"url(#sea)\"/>\n";
  // One stroke per even row of the grid below the horizon, as wide as at the row's middle.
  for (int row = static_cast<int>(kHorizon) + 1; row < static_cast<int>(kGrid); row += 2) {
    const double half = kPathHalfWidth - (row + 0.5 - kHorizon) * kPathNarrowing;
    svg += "<rect x=\"" + Number(kMoonX - half) + "\" y=\"" + Number(row) + "\" width=\"" +
           Number(2 * half) + "\" height=\"1\" fill=\"url(#path)\"/>\n";
  }
  svg += "<circle cx=\"" + Number(kMoonX) + "\" cy=\"" + Number(kMoonY) + "\" r=\"" +
         Number(kHaloOuter) + "\" fill=\"url(#halo)\"/>\n";
  svg += "<circle cx=\"" + Number(kMoonX) + "\" cy=\"" + Number(kMoonY) + "\" r=\"" +
         Number(kMoonRadius) + "\" fill=\"" + Hex(kMoon) + "\"/>\n</svg>\n";
  return svg;
}
