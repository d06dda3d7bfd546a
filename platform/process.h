// The process's footing before a run: standard files and the signals that must not end it.
#pragma once

namespace longstays {

/// Opens the null device on any of standard input, output and error that the run was started
/// without, so that no file the run opens can take their place and receive console text.
void FillMissingStandardFiles();

/// A console that goes away (a closed pipe) and a file-size limit no longer end the process by a
/// signal: the console's text is then lost, and the bulletin's write fails as on a full disk.
void IgnoreBrokenPipeAndFileSizeSignals();

}  // namespace longstays
