// Tests of the companions' words for a helper that cannot be run: the way to get it for the build
// at hand, and the status.

#include "text/helper_message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace longstays::test {
namespace {

TEST(HelperFailureMessage, TellsHowToGetTheHelperForTheBuildAtHand) {
  constexpr HelperForm kPictures = {
      "--png", "longstays-view-png", "longstays-png", "libansilove-dev", "1.0.0", true};
  HelperForm unbuilt_workbooks = {
      "--xlsx", "longstays-calls-xlsx", "longstays-xlsx", "libxlsxwriter-dev", "1.0.0", false};
  struct MessageCase {
    HelperForm form;
    bool missing;
    int error;
    int status;
    const char* text;
  };
  const MessageCase cases[] = {
      // A package made here without its helper's package: the file to install, which no
      // archive holds under its name alone.
      {kPictures, true, ENOENT, 2,
       "--png needs the package longstays-png, which is not installed "
       "(/usr/libexec/longstays/longstays-view-png is missing): it is made with this one, "
       "apt install ./longstays-png_1.0.0_*.deb"},
      // A build without the library made neither the helper nor its package.
      {unbuilt_workbooks, true, ENOENT, 2,
       "--xlsx needs longstays-calls-xlsx, which this build did not make: build longstays with "
       "libxlsxwriter-dev installed"},
      // There but not runnable: a failure of this machine, with its reason.
      {kPictures, false, EACCES, 1,
       "cannot run /usr/libexec/longstays/longstays-view-png: Permission denied"},
  };
  for (const MessageCase& c : cases) {
    const std::string where = "/usr/libexec/longstays/" + std::string(c.form.helper);
    const HelperMessage message = HelperFailureMessage(c.form, c.missing, c.error, where);
    EXPECT_EQ(message.status, c.status) << c.text;
    EXPECT_EQ(message.text, c.text);
  }
}

}  // namespace
}  // namespace longstays::test
