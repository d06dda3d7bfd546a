// The process's footing before a run: its command line, standard files, the signals that must not
// end it and the prompts it must never show.
#pragma once

#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/name.h"

namespace longstays {

enum class StandardFile { kInput, kOutput, kError };

/// The words of the command line after the program's name. Where the system hands the program
/// one line (Windows), it is split at runs of characters 0 to 32, with no quoting; elsewhere the
/// words of `argv` are taken as they stand.
std::vector<std::string> CommandLineWords(int argc, char** argv);

/// Opens the null device on any of standard input, output and error that the run was started
/// without, so that no file the run opens can take their place and receive console text.
void FillMissingStandardFiles();

/// Whether the run was started without a standard output (`>&-`); asked before
/// FillMissingStandardFiles gives it the null device.
bool StandardOutputMissing();

/// The place of a standard file when it is a file on a disk (`2>> run.log`); else its identity at
/// most, which no host file has.
FilePlace PlaceOfStandardFile(StandardFile which);

/// The standard file as the run holds it, for asking about it; never to be closed.
File StandardFileOf(StandardFile which);

/// Points the standard file at the null device, so that nothing the run writes to it (the C
/// library's stream included) reaches the file it was.
void SilenceStandardFile(StandardFile which);

/// Whether standard output is a terminal (a console on Windows).
bool StandardOutputIsTerminal();

/// A console that goes away (a closed pipe) and a file-size limit no longer end the process by a
/// signal: the console's text is then lost, and the bulletin's write fails as on a full disk.
void IgnoreBrokenPipeAndFileSizeSignals();

/// A disk hardware error (no disk in the drive, a write-protected disk) fails the call with its
/// code at once instead of asking the user whether to retry.
void FailDriveErrorsWithoutPrompt();

}  // namespace longstays
