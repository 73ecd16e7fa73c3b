/*
 * Reseeding with the same seed must replay the same randomBelow sequence.
 */
#include "core/Hooks.h"

#include <gtest/gtest.h>

TEST(Hooks, SeededNamesRepeat) {
  seedRandom(42);
  const int a = randomBelow(9999), b = randomBelow(9999);
  seedRandom(42);
  EXPECT_EQ(randomBelow(9999), a);
  EXPECT_EQ(randomBelow(9999), b);
}
