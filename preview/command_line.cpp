// Reading longstays-view's options and bulletin name, and its usage and error messages.

#include "preview/command_line.h"

#include <iterator>
#include <utility>

#include "text/options.h"

namespace longstays::preview {

namespace {

// Turns the viewer's arguments into one ViewCommand in a single pass from left to right, and takes
// a bulletin's own name out of its path. Each option word comes back as an index into the option
// table, which selects help, version or an output form. The first misuse found ends the pass and
// is returned as a command carrying its message; nothing is printed here.
constexpr std::string_view kPngOption = "--png";

// The options, in the order of ViewForm's forms after the first; then help and version.
constexpr OptionEntry kOptions[] = {
    {"--html"},
    {"--text"},
    {"--plain"},
    {"--ansi"},
    {kPngOption, OptionValue::kNextOrEquals},
    {"--help", OptionValue::kNone, "-h"},
    {"--version"},
};
// Indexed by the same number as kOptions: entry 4 is kPng there and "--png" here, so the two
// tables must change together.
constexpr ViewForm kForms[] = {ViewForm::kHtml, ViewForm::kText, ViewForm::kPlain,
                               ViewForm::kAnsiFile, ViewForm::kPng};
// Positions in kOptions, just past the forms; an option added before them moves both.
constexpr std::size_t kHelp = 5;
constexpr std::size_t kVersion = 6;

std::string_view FormOption(ViewForm form) {
  for (std::size_t i = 0; i < std::size(kForms); ++i) {
    if (kForms[i] == form) return kOptions[i].name;
  }
  return "";
}

ViewCommand WrongUse(std::string error) {
  ViewCommand command;
  command.action = ViewAction::kWrongUse;
  command.error = std::move(error);
  return command;
}

}  // namespace

ViewCommand ReadViewCommandLine(std::span<const std::string_view> args, bool pictures) {
  ViewCommand command;
  bool form_given = false;
  bool have_bulletin = false;
  OptionReader reader{args};
  for (OptionWord word; (word = NextWord(reader, kOptions)).kind != WordKind::kEnd;) {
    if (word.kind == WordKind::kOperand) {
      if (have_bulletin) return WrongUse("unexpected argument " + Quoted(word.word));
      command.bulletin = word.word;
      have_bulletin = true;
      continue;
    }
    if (word.kind == WordKind::kUnknown) return WrongUse("unknown option " + Quoted(word.word));
    // Returns at once, so no bulletin is needed and later words go unread, but a misuse before
    // this word has already won. Past here the index is 0 to 4, within kForms.
    if (word.option == kHelp || word.option == kVersion) {
      command.action = word.option == kHelp ? ViewAction::kHelp : ViewAction::kVersion;
      return command;
    }
    const ViewForm form = kForms[word.option];
    if (form == ViewForm::kPng && !pictures) {
      return WrongUse("option '--png' is not in this build (it was built without libansilove)");
    }
    if (word.value_missing) return WrongUse("option '--png' needs a file to write");
    // Saying the same thing twice is no conflict; asking for two forms, or two pictures, is.
    if (form_given && (form != command.form || word.value != command.picture)) {
      const std::string earlier = Quoted(FormOption(command.form));
      // With the form equal, only the value can differ: "--png a --png b" ends here, "--html --png
      // a" below.
      if (form == command.form) return WrongUse("option " + earlier + " given twice");
      return WrongUse("option " + Quoted(word.word) + " conflicts with " + earlier);
    }
    form_given = true;
    command.form = form;
    command.picture = word.value;
  }
  if (!have_bulletin) return WrongUse("no bulletin given");
  return command;
}

// The result is a view into `bulletin` and lives no longer than its text.
std::string_view BulletinFileName(std::string_view bulletin) {
#ifdef _WIN32
  constexpr std::string_view kSeparators = "/\\:";
#else
  constexpr std::string_view kSeparators = "/";
#endif
  const std::size_t last = bulletin.find_last_not_of(kSeparators);
  // A path of separators alone ("/") has no last part: it is its own name.
  if (last == std::string_view::npos) return bulletin;
  // Trailing separators go first: "art/news//" becomes "art/news", then "news".
  const std::string_view path = bulletin.substr(0, last + 1);
  const std::size_t separator = path.find_last_of(kSeparators);
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace longstays::preview
