/*
 * Checks the generator's output bounds, its handling of empty ranges, and that it repeats itself
 * from a fixed seed, by setting RandSeed directly.
 */
#include "platform/common/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace platform {
namespace {

TEST(RandomTest, StaysWithinItsRange) {
  RandSeed = 12345;
  for (const int range : {1, 2, 3, 7, 100, 320, INT_MAX}) {
    // INT_MAX gets no coverage table. For the small ranges, 5000 draws are expected to hit every
    // value from 0 to 320.
    std::vector<bool> seen(range <= 320 ? static_cast<std::size_t>(range) : 0);
    for (int i = 0; i < 5000; ++i) {
      const int r = Random(range);
      ASSERT_GE(r, 0);
      ASSERT_LT(r, range);
      if (!seen.empty()) seen[static_cast<std::size_t>(r)] = true;
    }
    for (std::size_t v = 0; v < seen.size(); ++v) EXPECT_TRUE(seen[v]) << v << " of " << range;
  }
  for (int i = 0; i < 1000; ++i) {
    const double r = Random();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
}

TEST(RandomTest, EmptyOrNegativeRangeGivesZero) {
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-5), 0);
}

TEST(RandomTest, SameSeedSameNumbers) {
  RandSeed = 99;
  std::vector<int> first;
  for (int i = 0; i < 20; ++i) first.push_back(Random(1000));
  // Resetting the seed must replay the same sequence, because RandSeed is the generator's whole
  // state.
  RandSeed = 99;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Random(1000), first[static_cast<std::size_t>(i)]);
  // Randomize moves the seed away from a fixed value.
  RandSeed = 99;
  Randomize();
  EXPECT_NE(RandSeed, 99u);
}

}  // namespace
}  // namespace platform
