// Memory that the run asks the system for, and the run's end when it cannot be had.

#include "platform/memory.h"

#include <new>

#include "platform/fatal.h"

namespace longstays {

namespace {

constexpr FailSite kAnyAllocationSite{0x0000, 0x0007};

void OnOutOfMemory() { Fatal(kCodeOutOfMemory, kAnyAllocationSite); }

}  // namespace

void InstallOutOfMemoryHandler() { std::set_new_handler(OnOutOfMemory); }

}  // namespace longstays
