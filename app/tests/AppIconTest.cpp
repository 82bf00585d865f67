// The icon at every size the desktop asks for is the window icon's design, drawn again.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/AppIcon.h"

namespace {

struct TColour {
  int R, G, B;
};

TColour At(const platform::TBitmap& icon, int x, int y) {
  const uint8_t* p = icon.ScanLine(y) + 3 * x;
  return {p[2], p[1], p[0]};
}

// The average colour of the icon's square that covers grid square (GX, GY) of the 32 x 32 design.
TColour GridSquare(const platform::TBitmap& icon, int gx, int gy) {
  const int n = icon.Width() / 32;
  int r = 0, g = 0, b = 0;
  for (int y = gy * n; y < (gy + 1) * n; ++y) {
    for (int x = gx * n; x < (gx + 1) * n; ++x) {
      const TColour c = At(icon, x, y);
      r += c.R, g += c.G, b += c.B;
    }
  }
  return {r / (n * n), g / (n * n), b / (n * n)};
}

TEST(AppIconTest, EverySizeShowsTheMoonOverTheSea) {
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const auto icon = MakeAppIcon(size);
    ASSERT_EQ(icon->Width(), size);
    ASSERT_EQ(icon->Height(), size);
    const auto grid = [&](double gx, double gy) {
      return At(*icon, static_cast<int>(gx * size / 32), static_cast<int>(gy * size / 32));
    };
    const TColour moon = grid(19, 11), sky = grid(2, 2), sea = grid(2, 30);
    EXPECT_GT(moon.R, 240) << size;
    EXPECT_GT(moon.G, 220) << size;
    EXPECT_LT(sky.R, 40) << size;
    EXPECT_GT(sky.B, 60) << size;
    EXPECT_LT(sea.R + sea.G + sea.B, 100) << size;
  }
}

TEST(AppIconTest, LargerSizesAverageToTheWindowIcon) {
  // Apart from the moon's rim, which stays one pixel soft at every size, a larger icon shrunk to
  // 32 x 32 is the window's icon.
  const auto window = MakeAppIcon();
  for (int size : {64, 128, 256}) {
    const auto icon = MakeAppIcon(size);
    int far = 0;
    for (int gy = 0; gy < 32; ++gy) {
      for (int gx = 0; gx < 32; ++gx) {
        const TColour a = GridSquare(*icon, gx, gy), b = At(*window, gx, gy);
        if (std::abs(a.R - b.R) + std::abs(a.G - b.G) + std::abs(a.B - b.B) > 30) ++far;
      }
    }
    EXPECT_LT(far, 40) << size << ": " << far << " of 1024 squares differ";
  }
}

TEST(AppIconTest, SmallerSizesAreTheWindowIconAveraged) {
  const auto window = MakeAppIcon();
  const auto half = MakeAppIcon(16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const TColour a = At(*half, x, y);
      int r = 0, g = 0, b = 0;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const TColour c = At(*window, 2 * x + dx, 2 * y + dy);
          r += c.R, g += c.G, b += c.B;
        }
      }
      EXPECT_NEAR(a.R, r / 4.0, 1.0) << x << "," << y;
      EXPECT_NEAR(a.G, g / 4.0, 1.0) << x << "," << y;
      EXPECT_NEAR(a.B, b / 4.0, 1.0) << x << "," << y;
    }
  }
}

TEST(AppIconTest, TheScalableIconDrawsTheSameShapesInTheSameColours) {
  const std::string svg = AppIconSvg();
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("viewBox=\"0 0 32 32\""), std::string::npos);
  // The moon: its centre pixel in the window icon has the colour the SVG fills the moon with.
  const TColour moon = At(*MakeAppIcon(), 19, 11);
  char fill[40];
  std::snprintf(fill, sizeof fill, "r=\"6\" fill=\"#%02x%02x%02x\"", moon.R, moon.G, moon.B);
  EXPECT_NE(svg.find(fill), std::string::npos) << svg;
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

}  // namespace
