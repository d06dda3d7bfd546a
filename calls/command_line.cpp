// Reading longstays-calls's options and file name, and its usage and error messages.

#include "calls/command_line.h"

#include <charconv>
#include <utility>

#include "calls/selection.h"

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

// The value of option `name` at args[at]: after "=" in the word itself, else the next word
// (`at` then moves on). False when the word is not the option; `missing` when it has no value.
bool OptionValue(std::span<const std::string_view> args, std::size_t& at, std::string_view name,
                 std::string_view& value, bool& missing) {
  const std::string_view arg = args[at];
  if (!arg.starts_with(name)) return false;
  value = arg.substr(name.size());
  if (!value.empty() && value.front() != '=') return false;
  if (value.empty()) {
    missing = ++at == args.size();
    if (!missing) value = args[at];
  } else {
    value.remove_prefix(1);
    missing = false;
  }
  missing = missing || value.empty();
  return true;
}

constexpr std::int32_t kMostDays = 100'000;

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
    std::string_view value;
    bool missing = false;
    if (OptionValue(args, at, "--exclude", value, missing)) {
      if (missing) return WrongUse("option '--exclude' needs a caller's name");
      command.excluded.push_back(value);
      continue;
    }
    if (OptionValue(args, at, "--since", value, missing) ||
        OptionValue(args, at, "--until", value, missing)) {
      const bool since = arg.starts_with("--since");
      const std::string option = since ? "'--since'" : "'--until'";
      if (missing) return WrongUse("option " + option + " needs a date, as YYYY-MM-DD");
      const std::optional<std::int32_t> day = ReadCommandLineDate(value);
      if (!day) {
        return WrongUse("option " + option + " needs a date, as YYYY-MM-DD: " + Quoted(value));
      }
      (since ? command.since : command.until) = day;
      continue;
    }
    if (OptionValue(args, at, "--days", value, missing)) {
      std::int32_t days = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), days);
      if (missing || error != std::errc{} || end != value.data() + value.size() || days < 1 ||
          days > kMostDays) {
        return WrongUse("option '--days' needs a number of days from 1 to " +
                        std::to_string(kMostDays) + (missing ? "" : ": " + Quoted(value)));
      }
      command.days = days;
      continue;
    }
    if (OptionValue(args, at, "--add-to", value, missing)) {
      // The history is replaced whole, so it takes a file's name, never a stream's.
      if (missing || value == "-") return WrongUse("option '--add-to' needs the history's file");
      if (!command.add_to.empty() && command.add_to != value) {
        return WrongUse("option '--add-to' given two files");
      }
      command.add_to = value;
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
  if (command.days > 0 && (command.since || command.until)) {
    return WrongUse("option '--days' conflicts with " +
                    Quoted(command.since ? "--since" : "--until"));
  }
  if (command.since && command.until && *command.since > *command.until) {
    return WrongUse("option '--since' names a later day than '--until'");
  }
  // The history holds every call as the host wrote it: nothing is selected, nothing listed.
  if (!command.add_to.empty()) {
    std::string_view other;
    if (form_given) other = FormOption(command.form);
    if (command.ranked) other = "--ranked";
    if (command.by_caller) other = "--by-caller";
    if (command.records) other = "--records";
    if (!command.excluded.empty()) other = "--exclude";
    if (command.since) other = "--since";
    if (command.until) other = "--until";
    if (command.days > 0) other = "--days";
    if (!other.empty()) return WrongUse("option '--add-to' conflicts with " + Quoted(other));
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
