// Tests of the banner: its five lines, their columns and the title box.

#include "driver/banner.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "tests/support/console_text.h"

namespace longstays::test {
namespace {

// Checks the columns line by line, then joins the lines and compares the result with kBannerText.
TEST(Banner, FiveLinesInTheirFixedFrame) {
  const auto& lines = BannerLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].size(), 49u);
  EXPECT_EQ(lines[1].size(), 49u);
  for (std::size_t row = 0; row < 2; ++row) {
    EXPECT_EQ(lines[row].substr(0, 7), "       ");
    EXPECT_EQ(lines[row].find_first_not_of(" .:"), std::string_view::npos);
  }
  // Fatal on failure, since substr(49) below throws std::out_of_range on a line shorter than 49.
  ASSERT_EQ(lines[2].size(), 79u);
  EXPECT_EQ(lines[2].substr(0, 7), "+------");
  // The shading runs on into the border: 7 columns, 42 of shading, 29 dashes and the corner make
  // 79.
  EXPECT_EQ(lines[2].substr(7, 42).find_first_not_of(":.-"), std::string_view::npos);
  EXPECT_EQ(lines[2].substr(49), std::string(29, '-') + "+");
  ASSERT_EQ(lines[3].size(), 79u);
  EXPECT_EQ(lines[3].substr(0, 21), "|      longstays v1.0");
  EXPECT_EQ(lines[3].back(), '|');
  EXPECT_EQ(lines[4], "+" + std::string(77, '-') + "+");

  std::string shown;
  // The bottom border gets a line end too, so kBannerText must end with one.
  for (const std::string_view line : lines) shown += std::string(line) + "\n";
  EXPECT_EQ(shown, kBannerText);
}

}  // namespace
}  // namespace longstays::test
