// Blending by alpha in linear light: the ends are exact, and the middle is what libpng gives.

#include "platform/pictures/AlphaBlend.h"

#include <gtest/gtest.h>

namespace {

TEST(AlphaBlend, TheEndsAreExactAndTheMiddleIsLinearLight) {
  for (int value = 0; value < 256; ++value) {
    const auto v = static_cast<uint8_t>(value);
    // Nothing covers: what is under shows unchanged; all covers: the picture's own colour.
    ASSERT_EQ(platform::BlendChannel(200, v, 0), v);
    ASSERT_EQ(platform::AddUnder(0, v, 0), v);
    ASSERT_EQ(platform::BlendChannel(v, 17, 255), v);
    ASSERT_EQ(platform::AddUnder(v, 17, 255), v);
  }
  const struct {
    uint8_t channel, under, alpha, blended;
  } cases[] = {
      {255, 0, 128, 188},  // half of full light is sRGB 187.5
      {0, 255, 128, 187}, {255, 255, 77, 255}, {0, 0, 200, 0}, {100, 200, 128, 160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << int{c.channel} << " over " << int{c.under} << " by " << int{c.alpha});
    EXPECT_EQ(platform::BlendChannel(c.channel, c.under, c.alpha), c.blended);
    // Composed over black first, then what is under added: the same within rounding.
    const uint8_t overBlack = platform::BlendChannel(c.channel, 0, c.alpha);
    EXPECT_NEAR(platform::AddUnder(overBlack, c.under, c.alpha), c.blended, 1);
  }
}

}  // namespace
