// Tests of the fatal line's form: the three-digit code and the location in upper-case hexadecimal.

#include "platform/exit.h"

#include <gtest/gtest.h>

namespace longstays::test {
namespace {

TEST(FormatFatalLine, ThreeDigitCodeAndUpperCaseHexLocation) {
  struct LineCase {
    int code;
    FailSite site;
    const char* line;
  };
  const LineCase cases[] = {
      {2, {0x0006, 0x0001}, "Runtime error 002 at 0006:0001."},
      {101, {0x0012, 0x0005}, "Runtime error 101 at 0012:0005."},
      {203, {0xABCD, 0x00EF}, "Runtime error 203 at ABCD:00EF."},
  };
  for (const LineCase& c : cases) {
    char line[40];
    FormatFatalLine(c.code, c.site, line);
    EXPECT_STREQ(line, c.line);
  }
}

}  // namespace
}  // namespace longstays::test
