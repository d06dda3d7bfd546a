// Reading longstays-calls's options and file name, and its usage and error messages.

#include "calls/command_line.h"

#include <charconv>
#include <utility>

#include "calls/selection.h"
#include "text/options.h"

namespace longstays::calls {

namespace {

// The options; what each one does is ReadCallsCommandLine's.
enum Option : std::size_t {
  kCsv,
  kJson,
  kXlsx,
  kRanked,
  kByCaller,
  kRecords,
  kExclude,
  kSince,
  kUntil,
  kDays,
  kAddTo,
  kHelp,
  kVersion,
};
constexpr OptionEntry kOptions[] = {
    {"--csv"},
    {"--json"},
    // The workbook is binary and replaced whole, so it takes a file's name, never a stream's.
    {"--xlsx", OptionValue::kNextOnly},
    {"--ranked"},
    {"--by-caller"},
    {"--records"},
    {"--exclude", OptionValue::kNextOrEquals},
    {"--since", OptionValue::kNextOrEquals},
    {"--until", OptionValue::kNextOrEquals},
    {"--days", OptionValue::kNextOrEquals},
    {"--add-to", OptionValue::kNextOrEquals},
    {"--help", OptionValue::kNone, "-h"},
    {"--version"},
};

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

constexpr std::int32_t kMostDays = 100'000;

// A window's day (--since, --until) read into `day`; a message when it cannot be.
std::string ReadWindowDay(const OptionWord& word, std::optional<std::int32_t>& day) {
  const std::string option = Quoted(kOptions[word.option].name);
  if (word.value_missing) return "option " + option + " needs a date, as YYYY-MM-DD";
  day = ReadCommandLineDate(word.value);
  if (!day) return "option " + option + " needs a date, as YYYY-MM-DD: " + Quoted(word.value);
  return {};
}

// --days's number read into `days`; a message when it cannot be.
std::string ReadDays(const OptionWord& word, std::int32_t& days) {
  const std::string_view value = word.value;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), days);
  if (word.value_missing || error != std::errc{} || end != value.data() + value.size() ||
      days < 1 || days > kMostDays) {
    return "option '--days' needs a number of days from 1 to " + std::to_string(kMostDays) +
           (word.value_missing ? "" : ": " + Quoted(value));
  }
  return {};
}

// What one option of the listing's own says of `command`; a message when it is wrong.
std::string TakeOption(const OptionWord& word, CallsCommand& command, bool& form_given) {
  switch (word.option) {
    case kRanked:
      command.ranked = true;
      return {};
    case kByCaller:
      command.by_caller = true;
      return {};
    case kRecords:
      command.records = true;
      return {};
    case kExclude:
      if (word.value_missing) return "option '--exclude' needs a caller's name";
      command.excluded.push_back(word.value);
      return {};
    case kSince:
      return ReadWindowDay(word, command.since);
    case kUntil:
      return ReadWindowDay(word, command.until);
    case kDays:
      return ReadDays(word, command.days);
    case kAddTo:
      // The history is replaced whole, so it takes a file's name, never a stream's.
      if (word.value_missing || word.value == "-")
        return "option '--add-to' needs the history's file";
      if (!command.add_to.empty() && command.add_to != word.value) {
        return "option '--add-to' given two files";
      }
      command.add_to = word.value;
      return {};
    default:
      break;
  }
  ListingForm form = ListingForm::kCsv;
  if (word.option == kJson) form = ListingForm::kJson;
  if (word.option == kXlsx) {
    if (word.value_missing || word.value == "-") {
      return "option '--xlsx' needs the name of the workbook's file";
    }
    if (!command.workbook.empty() && command.workbook != word.value) {
      return "option '--xlsx' given two files";
    }
    form = ListingForm::kXlsx;
    command.workbook = word.value;
  }
  // Saying the same thing twice is no conflict; asking for two forms is.
  if (form_given && form != command.form) {
    return "option " + Quoted(word.word) + " conflicts with " + Quoted(FormOption(command.form));
  }
  form_given = true;
  command.form = form;
  return {};
}

}  // namespace

CallsCommand ReadCallsCommandLine(std::span<const std::string_view> args) {
  CallsCommand command;
  bool form_given = false;
  bool have_file = false;
  OptionReader reader{args};
  for (OptionWord word; (word = NextWord(reader, kOptions)).kind != WordKind::kEnd;) {
    if (word.kind == WordKind::kOperand) {
      if (have_file) return WrongUse("unexpected argument " + Quoted(word.word));
      // An empty word names no file; taking it for "none given" would list another file.
      if (word.word.empty()) return WrongUse("an empty file name");
      command.file = word.word;
      have_file = true;
      continue;
    }
    if (word.kind == WordKind::kUnknown) return WrongUse("unknown option " + Quoted(word.word));
    if (word.option == kHelp || word.option == kVersion) {
      command.action = word.option == kHelp ? CallsAction::kHelp : CallsAction::kVersion;
      return command;
    }
    if (std::string error = TakeOption(word, command, form_given); !error.empty()) {
      return WrongUse(std::move(error));
    }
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
