// Tests of the keyboard break's pause: without a break it lasts the time it is given.

#include "platform/keyboard_break.h"

#include <gtest/gtest.h>

#include <chrono>

namespace longstays::test {
namespace {

// The scan's look for a half-appended call and the wait for a FIFO's reader pace themselves by
// this pause; one that returned at once would make those waits none at all.
TEST(KeyboardBreak, APauseWithoutABreakLastsItsTime) {
  for (const long milliseconds : {1L, 20L, 120L}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(PauseUnlessBroken(milliseconds));
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    // A timer may wake a little before its tick (Windows counts in ticks of ~1 ms).
    EXPECT_GE(took.count(), milliseconds * 1000 - 1000) << milliseconds << " ms";
  }
}

}  // namespace
}  // namespace longstays::test
