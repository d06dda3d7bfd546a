// Tests of the count word: decimal and $ hexadecimal, its bounds and its low 16 bits.

#include "driver/count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace longstays::test {
namespace {

struct CountCase {
  std::string_view word;
  std::optional<std::int32_t> value;  // nullopt: the word is invalid
};

// The count keeps all 32 bits: 70000, 65536 and 40000 are what they say, not their low 16 bits.
constexpr CountCase kCountCases[] = {
    {"10", 10},
    {"0", 0},
    {"+5", 5},
    {"-3", -3},
    {"007", 7},
    {"$0A", 10},
    {"$0a", 10},
    {"$ff", 255},
    {"-$10", -16},
    {"+$10", 16},
    {"70000", 70000},
    {"65536", 65536},
    {"40000", 40000},
    {"$FFFF", 65535},
    {"$FFFFFFFF", -1},
    {"$80000000", INT32_MIN},
    {"$7FFFFFFF", INT32_MAX},
    {"$00000000FF", 255},
    {"2147483647", INT32_MAX},
    {"-2147483648", INT32_MIN},
    {"-$FFFFFFFF", 1},
    {"", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"$", std::nullopt},
    {"-$", std::nullopt},
    {"5x", std::nullopt},
    {"x5", std::nullopt},
    {" 5", std::nullopt},
    {"5 ", std::nullopt},
    {"--5", std::nullopt},
    {"+-5", std::nullopt},
    {"$-5", std::nullopt},
    {"$G", std::nullopt},
    {"0x10", std::nullopt},
    {"1.5", std::nullopt},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999999999999999", std::nullopt},
    {"$100000000", std::nullopt},
    {"$FFFFFFFFFFFFFFFFFFFF", std::nullopt},
};

TEST(ParseCount, TableOfWords) {
  for (const CountCase& c : kCountCases) {
    constexpr std::int32_t kUntouched = 12345;
    std::int32_t value = kUntouched;
    const bool ok = ParseCount(c.word, value);
    EXPECT_EQ(ok, c.value.has_value()) << "word \"" << c.word << "\"";
    EXPECT_EQ(value, c.value.value_or(kUntouched)) << "word \"" << c.word << "\"";
  }
}

}  // namespace
}  // namespace longstays::test
