// The window's scale kept between runs: the file read back as written, and a table of what a
// damaged or foreign file may hold.

#include "app/reader/WindowSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/reader/WindowScale.h"

namespace {

// Every scale from MinScale to MaxScale must survive a write and read. The written form is a
// header line and one "scale N" line, each ending in LF. Reading is strict: CR LF, extra lines,
// signs, leading zeros and trailing blanks are all refused.
TEST(WindowSettingsTest, TheScaleIsReadBackAsWrittenAndStrictly) {
  for (int scale = MinScale; scale <= MaxScale; ++scale) {
    std::string why;
    EXPECT_EQ(ReadWindowScale(WriteWindowScale(scale), why), scale) << why;
  }
  EXPECT_EQ(WriteWindowScale(3), "morvi window 1\nscale 3\n");
  const struct {
    const char* what;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"empty", "", "not morvi's window file"},
      {"foreign", "[Desktop Entry]\n", "not morvi's window file"},
      {"a newer format", "morvi window 2\nscale 3\n", "not morvi's window file"},
      {"no scale", "morvi window 1\n", "'scale N'"},
      {"cut short", "morvi window 1\nscale 3", "'scale N'"},
      {"more after it", "morvi window 1\nscale 3\nvolume 9\n", "'scale N'"},
      {"CR LF", "morvi window 1\r\nscale 3\r\n", "not morvi's window file"},
      {"zero", "morvi window 1\nscale 0\n", "from 1 to 8"},
      {"too large", "morvi window 1\nscale 9\n", "from 1 to 8"},
      {"huge", "morvi window 1\nscale 99999999999999999999\n", "from 1 to 8"},
      {"negative", "morvi window 1\nscale -2\n", "from 1 to 8"},
      {"a sign", "morvi window 1\nscale +2\n", "from 1 to 8"},
      {"not a number", "morvi window 1\nscale big\n", "from 1 to 8"},
      {"empty number", "morvi window 1\nscale \n", "from 1 to 8"},
      {"a blank after it", "morvi window 1\nscale 2 \n", "from 1 to 8"},
      {"a leading zero", "morvi window 1\nscale 002\n", "from 1 to 8"},
  };
  // Each refused file must give no value, and why must hold the case's phrase, checked as a
  // substring.
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(ReadWindowScale(c.bytes, why), std::nullopt) << c.what;
    EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
  }
}

}  // namespace
