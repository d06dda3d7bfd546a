// Reading longstays-view's options and bulletin name, and its usage and error messages.

#include "preview/command_line.h"

namespace longstays::preview {

namespace {

constexpr std::string_view kPngOption = "--png";

std::string_view FormOption(ViewForm form) {
  switch (form) {
    case ViewForm::kHtml:
      return "--html";
    case ViewForm::kText:
      return "--text";
    case ViewForm::kPlain:
      return "--plain";
    case ViewForm::kAnsiFile:
      return "--ansi";
    case ViewForm::kPng:
      return kPngOption;
    case ViewForm::kAnsi:
      break;
  }
  return "";
}

ViewCommand WrongUse(std::string error) {
  ViewCommand command;
  command.action = ViewAction::kWrongUse;
  command.error = std::move(error);
  return command;
}

std::string Quoted(std::string_view word) { return "'" + std::string(word) + "'"; }

}  // namespace

ViewCommand ReadViewCommandLine(std::span<const std::string_view> args, bool pictures) {
  ViewCommand command;
  bool form_given = false;
  bool options_ended = false;
  bool have_bulletin = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // "-" alone is a file, standard input, like any other bulletin name.
    if (options_ended || arg == "-" || !arg.starts_with('-')) {
      if (have_bulletin) return WrongUse("unexpected argument " + Quoted(arg));
      command.bulletin = arg;
      have_bulletin = true;
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      command.action = ViewAction::kHelp;
      return command;
    }
    if (arg == "--version") {
      command.action = ViewAction::kVersion;
      return command;
    }

    ViewForm form;
    std::string_view picture;
    if (arg == "--html") {
      form = ViewForm::kHtml;
    } else if (arg == "--text") {
      form = ViewForm::kText;
    } else if (arg == "--plain") {
      form = ViewForm::kPlain;
    } else if (arg == "--ansi") {
      form = ViewForm::kAnsiFile;
    } else if (arg == kPngOption || arg.starts_with("--png=")) {
      if (!pictures) {
        return WrongUse("option '--png' is not in this build (it was built without libansilove)");
      }
      form = ViewForm::kPng;
      if (arg == kPngOption) {
        if (i + 1 == args.size()) return WrongUse("option '--png' needs a file to write");
        picture = args[++i];
      } else {
        picture = arg.substr(kPngOption.size() + 1);
      }
      if (picture.empty()) return WrongUse("option '--png' needs a file to write");
    } else {
      return WrongUse("unknown option " + Quoted(arg));
    }
    // Saying the same thing twice is no conflict; asking for two forms, or two pictures, is.
    if (form_given && (form != command.form || picture != command.picture)) {
      const std::string earlier = Quoted(FormOption(command.form));
      if (form == command.form) return WrongUse("option " + earlier + " given twice");
      return WrongUse("option " + Quoted(arg) + " conflicts with " + earlier);
    }
    form_given = true;
    command.form = form;
    command.picture = picture;
  }
  if (!have_bulletin) return WrongUse("no bulletin given");
  return command;
}

std::string_view BulletinFileName(std::string_view bulletin) {
#ifdef _WIN32
  constexpr std::string_view kSeparators = "/\\:";
#else
  constexpr std::string_view kSeparators = "/";
#endif
  const std::size_t last = bulletin.find_last_not_of(kSeparators);
  // A path of separators alone ("/") has no last part: it is its own name.
  if (last == std::string_view::npos) return bulletin;
  const std::string_view path = bulletin.substr(0, last + 1);
  const std::size_t separator = path.find_last_of(kSeparators);
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace longstays::preview
