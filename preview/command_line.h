// longstays-view's command line, read as a Unix filter's is:
//
//   longstays-view [--html | --text | --plain | --ansi | --png FILE] [--] <bulletin | ->
//   longstays-view -h | --help | --version
//
// Options come in any order before the bulletin; "--" ends them, so that a bulletin may be
// named "--html". "-" is standard input, as the bulletin and as --png's FILE (standard output).
// "--png=FILE" is "--png FILE". --help and --version act when met, as does a wrong word: the
// first of them from the left decides.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace longstays::preview {

enum class ViewAction { kShow, kHelp, kVersion, kWrongUse };
/// kAnsi is the terminal's form; kPlain and kAnsiFile are display files for other boards.
enum class ViewForm { kAnsi, kHtml, kText, kPlain, kAnsiFile, kPng };

struct ViewCommand {
  ViewAction action = ViewAction::kShow;
  ViewForm form = ViewForm::kAnsi;
  std::string_view bulletin;  // kShow: the file to show, "-" for standard input
  std::string_view picture;   // kPng: the file to write, "-" for standard output
  std::string error;          // kWrongUse: what is wrong, naming the word at fault
};

/// The command line `args` (the words after the program's name) read; `pictures` tells whether
/// this build has --png. Views `args`, which must outlive the result.
ViewCommand ReadViewCommandLine(std::span<const std::string_view> args, bool pictures);

/// The file name of `bulletin` as the command line named it: its path's last part (after the
/// last "/", on Windows also "\\" or a drive's ":"; separators at its end ignored), "-" for
/// standard input. Views `bulletin`.
std::string_view BulletinFileName(std::string_view bulletin);

}  // namespace longstays::preview
