/*
 * Checks the pure mappings from input state to message codes: Alt chords, Alt itself and F10
 * become WM_SYSKEYDOWN or WM_SYSKEYUP, and each even count of a press series becomes a
 * double-click.
 */
#include "platform/components/Input.h"

#include <gtest/gtest.h>

#include "platform/components/Application.h"

namespace platform {
namespace {

TEST(InputTest, AltF10AndAltChordsAreSystemKeys) {
  struct TCase {
    bool pressed;
    uint16_t vk;
    bool alt;
    uint32_t msg;
  };
  // Releasing Alt or F10 still gives WM_SYSKEYUP without the alt flag, while F4 without Alt stays
  // an ordinary key.
  const TCase cases[] = {
      {true, 'A', false, WM_KEYDOWN},       {false, 'A', false, WM_KEYUP},
      {true, VK_MENU, true, WM_SYSKEYDOWN}, {false, VK_MENU, false, WM_SYSKEYUP},
      {true, VK_F10, false, WM_SYSKEYDOWN}, {true, VK_F4, true, WM_SYSKEYDOWN},
      {true, VK_F4, false, WM_KEYDOWN},     {false, VK_F10, false, WM_SYSKEYUP},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(KeyMessage(c.pressed, c.vk, c.alt), c.msg) << c.vk << (c.pressed ? " down" : " up");
  }
}

TEST(InputTest, EverySecondPressOfASeriesIsADoubleClick) {
  EXPECT_EQ(LeftButtonMessage(true, 1), WM_LBUTTONDOWN);
  EXPECT_EQ(LeftButtonMessage(true, 2), WM_LBUTTONDBLCLK);
  EXPECT_EQ(LeftButtonMessage(true, 3), WM_LBUTTONDOWN);
  EXPECT_EQ(LeftButtonMessage(true, 4), WM_LBUTTONDBLCLK);
  // A release is WM_LBUTTONUP whatever the count.
  for (int clicks = 1; clicks <= 3; ++clicks)
    EXPECT_EQ(LeftButtonMessage(false, clicks), WM_LBUTTONUP);
}

}  // namespace
}  // namespace platform
