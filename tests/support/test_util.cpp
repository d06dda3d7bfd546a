// Scratch folders and whole files, for every test on every system.
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace longstays::test {

// Only the exact value "true" counts: CI=1, CI=TRUE or no CI at all gives false.
bool InContinuousIntegration() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

bool SkipFailsInCi(std::string_view why) {
  // The openings of LinuxOnly's and NotUnderQemu's reasons (tests/support/e2e_run.cpp).
  return InContinuousIntegration() && !why.starts_with("Linux-only: ") &&
         !why.starts_with("not under qemu-user: ");
}

ScratchDir::ScratchDir() : ScratchDir(std::filesystem::temp_directory_path().string()) {}

ScratchDir::ScratchDir(const std::string& parent) {
  // A random name that nobody else has taken; create_directory says whether this one made it.
  std::random_device random;
  const std::filesystem::path base = parent;
  // A name already taken makes create_directory return false without an error, so the next round
  // draws another. After 100 failures of whatever kind the test is marked failed and path stays
  // empty.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "longstays-test-%08x", static_cast<unsigned>(random()));
    std::error_code error;
    if (std::filesystem::create_directory(base / name, error)) {
      path = (base / name).string();
      return;
    }
  }
  ADD_FAILURE() << "cannot make a scratch folder in " << base;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them writable so they can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator enters a folder only when it is incremented, so the rights added here come in
    // time for reading that folder. is_directory follows links, so the second check keeps the
    // target of a link, perhaps outside the scratch folder, from being changed.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path, ignored);
}

// Joins as plain text, so a name with a leading slash still lands below path, where
// std::filesystem's own operator would drop the folder.
std::string ScratchDir::operator/(std::string_view name) const {
  return path + "/" + std::string(name);
}

// An empty file gives an empty string, not nullopt, which is kept for a file that cannot be
// opened.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// ASSERT_TRUE returns from this function only, so the caller goes on after a failure.
void WriteFile(const std::string& path, std::string_view bytes) {
  ASSERT_TRUE(tools::WriteWholeFile(path, bytes)) << "cannot write " << path;
}

// symlink_status looks at a link itself instead of its target. A path whose status cannot be found
// out counts as absent.
bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::string CallsImage(const std::vector<tools::Call>& calls) {
  std::string image;
  for (const tools::Call& call : calls) image += tools::CallRecordBytes(call);
  return image;
}

// The last field is 100 * (i % 7): calls 0 and 7 both get 0, calls 1 and 8 both get 100.
std::vector<tools::Call> NumberedCalls(int count) {
  std::vector<tools::Call> calls;
  for (int i = 0; i < count; ++i) {
    calls.push_back(
        {"Caller " + std::to_string(i), "Town", "01/02/96", "10:00:00", "11:00:00", 100 * (i % 7)});
  }
  return calls;
}

// Noon keeps a change of summer time from moving the day.
std::string LocalDate(int days_back, const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm day{};
#ifdef _WIN32
  localtime_s(&day, &now);
#else
  localtime_r(&now, &day);
#endif
  day.tm_hour = 12;
  // The day may fall to zero or below, and mktime carries it into earlier months: 5 days back from
  // March 3 gives day -2, which is February 26 in a common year.
  day.tm_mday -= days_back;
  const std::time_t then = std::mktime(&day);
#ifdef _WIN32
  localtime_s(&day, &then);
#else
  localtime_r(&then, &day);
#endif
  char text[32];
  // strftime returns the length written, or 0 when the text does not fit in 32 bytes with its
  // null, which makes the result empty.
  return std::string(text, std::strftime(text, sizeof text, format, &day));
}

}  // namespace longstays::test
