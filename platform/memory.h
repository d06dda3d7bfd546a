// Running out of memory. The ranked list and the scan's buffer check their own allocations; every
// other allocation of the run (a row's text, a path) ends up here.
#pragma once

namespace longstays {

/// From now on an allocation that cannot be satisfied ends the run with code 203 at 0000:0007,
/// instead of an exception that nothing would catch.
void InstallOutOfMemoryHandler();

}  // namespace longstays
