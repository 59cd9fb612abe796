#ifndef KIVNET_FUNCTION_THREAD_H
#define KIVNET_FUNCTION_THREAD_H

// Threads that run a function object, for the library's owners that start
// threads again and again. Thread: any; no lock (the handle list is the
// caller's, guarded by the caller).
#include <windows.h>

#include <functional>

namespace kiv {

// Starts a thread that runs `body`; null (with the body discarded) when no thread could be made.
HANDLE startFunctionThread(std::function<void()> body);

}  // namespace kiv

#endif
