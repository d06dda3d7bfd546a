// The companions' words for a helper that cannot be run.
#include "text/helper_message.h"

#include <cstring>
#include <string>

namespace longstays {

HelperMessage HelperFailureMessage(const HelperForm& form, bool missing, int error,
                                   std::string_view where) {
  if (!missing) {
    return {1, "cannot run " + std::string(where) + ": " + std::strerror(error)};
  }
  const std::string option(form.option), helper(form.helper), package(form.package);
  // A build that found the library made the package beside the main one: it is installed from
  // that file, which only this machine's build folder holds.
  if (form.built) {
    return {2, option + " needs the package " + package + ", which is not installed (" +
                   std::string(where) + " is missing): it is made with this one, apt install ./" +
                   package + "_" + std::string(form.version) + "_*.deb"};
  }
  return {2, option + " needs " + helper +
                 ", which this build did not make: build longstays with " +
                 std::string(form.library) + " installed"};
}

}  // namespace longstays
