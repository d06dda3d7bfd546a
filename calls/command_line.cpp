// Reading longstays-calls's options and file name, and its usage and error messages.

#include "calls/command_line.h"

#include <utility>

namespace longstays::calls {

namespace {

std::string_view FormOption(ListingForm form) {
  switch (form) {
    case ListingForm::kCsv:
      return "--csv";
    case ListingForm::kJson:
      return "--json";
    case ListingForm::kXlsx:
      return "--xlsx";
    case ListingForm::kTable:
      break;
  }
  return "";
}

CallsCommand WrongUse(std::string error) {
  CallsCommand command;
  command.action = CallsAction::kWrongUse;
  command.error = std::move(error);
  return command;
}

std::string Quoted(std::string_view word) { return "'" + std::string(word) + "'"; }

}  // namespace

CallsCommand ReadCallsCommandLine(std::span<const std::string_view> args) {
  CallsCommand command;
  bool form_given = false;
  bool options_ended = false;
  bool have_file = false;
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string_view arg = args[at];
    if (options_ended || arg == "-" || !arg.starts_with('-')) {
      if (have_file) return WrongUse("unexpected argument " + Quoted(arg));
      // An empty word names no file; taking it for "none given" would list another file.
      if (arg.empty()) return WrongUse("an empty file name");
      command.file = arg;
      have_file = true;
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      command.action = CallsAction::kHelp;
      return command;
    }
    if (arg == "--version") {
      command.action = CallsAction::kVersion;
      return command;
    }
    if (arg == "--ranked") {
      command.ranked = true;
      continue;
    }
    if (arg == "--by-caller") {
      command.by_caller = true;
      continue;
    }
    if (arg == "--records") {
      command.records = true;
      continue;
    }
    if (arg == "--exclude" || arg.starts_with("--exclude=")) {
      std::string_view name = arg.substr(std::string_view("--exclude").size());
      if (name.empty()) {
        if (++at == args.size()) return WrongUse("option '--exclude' needs a caller's name");
        name = args[at];
      } else {
        name.remove_prefix(1);
      }
      if (name.empty()) return WrongUse("option '--exclude' needs a caller's name");
      command.excluded.push_back(name);
      continue;
    }
    ListingForm form;
    if (arg == "--csv") {
      form = ListingForm::kCsv;
    } else if (arg == "--json") {
      form = ListingForm::kJson;
    } else if (arg == "--xlsx") {
      // The workbook is binary and replaced whole, so it takes a file's name, never a stream's.
      if (++at == args.size() || args[at].empty() || args[at] == "-") {
        return WrongUse("option '--xlsx' needs the name of the workbook's file");
      }
      if (!command.workbook.empty() && command.workbook != args[at]) {
        return WrongUse("option '--xlsx' given two files");
      }
      form = ListingForm::kXlsx;
      command.workbook = args[at];
    } else {
      return WrongUse("unknown option " + Quoted(arg));
    }
    // Saying the same thing twice is no conflict; asking for two forms is.
    if (form_given && form != command.form) {
      return WrongUse("option " + Quoted(arg) + " conflicts with " +
                      Quoted(FormOption(command.form)));
    }
    form_given = true;
    command.form = form;
  }
  // The list by caller is ranked by itself and has no workbook's columns; the records are a
  // lastcall.dat, in no other form.
  if (command.by_caller && command.ranked) {
    return WrongUse("option '--by-caller' conflicts with '--ranked'");
  }
  if (command.by_caller && command.form == ListingForm::kXlsx) {
    return WrongUse("option '--by-caller' conflicts with '--xlsx'");
  }
  if (command.records && (form_given || command.ranked || command.by_caller)) {
    return WrongUse("option '--records' conflicts with " +
                    Quoted(form_given       ? FormOption(command.form)
                           : command.ranked ? std::string_view("--ranked")
                                            : std::string_view("--by-caller")));
  }
  return command;
}

}  // namespace longstays::calls
