// Mutexes known by name, shared by every thread of the process (and, on
// Windows, by every process that uses the same name).
#pragma once

#include <cstdint>

namespace dravenix::platform {

using NamedMutexHandle = intptr_t;

// Waits until the mutex of that name is free and takes it. The handle is
// the caller's to pass to UnlockNamedMutex.
NamedMutexHandle LockNamedMutex(const char* name);
// Releases the mutex and closes the handle; returns 1.
int UnlockNamedMutex(NamedMutexHandle handle);

}  // namespace dravenix::platform
