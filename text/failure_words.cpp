// The error codes' words, one list for both companions.

#include "text/failure_words.h"

#include "platform/status.h"

namespace longstays {

std::string FailureWords(int code) {
  // Each text is a fragment without a capital or full stop, since it ends a caller's sentence, as
  // in "cannot read b.txt: no such file".
  switch (code) {
    case kCodeFileNotFound:
      return "no such file";
    case kCodePathNotFound:
      return "no such folder, or the name is too long";
    case kCodeTooManyOpenFiles:
      return "too many open files";
    case kCodeAccessDenied:
      return "permission denied";
    case kCodeBadInput:
      return "it ended early";
    case kCodeDiskFull:
      return "no space left on the disk";
    case kCodeWriteProtected:
      return "the disk is write-protected";
    case kCodeDriveNotReady:
      return "the device is not ready";
    case kCodeOutOfMemory:
      return "out of memory";
    case kCodeBreak:
      return "interrupted";
    default:
      // The number is kept so that codes sharing these words can still be told apart.
      return "an input/output error (code " + std::to_string(code) + ")";
  }
}

}  // namespace longstays
