#ifndef KIVNET_FUNCTION_THREAD_H
#define KIVNET_FUNCTION_THREAD_H

#include <windows.h>

#include <functional>

namespace kiv {

// Starts a thread that runs `body`; null (with the body discarded) when no thread could be made.
HANDLE startFunctionThread(std::function<void()> body);

}  // namespace kiv

#endif
