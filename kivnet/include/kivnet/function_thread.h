#ifndef KIVNET_FUNCTION_THREAD_H
#define KIVNET_FUNCTION_THREAD_H

#include <windows.h>

#include <functional>
#include <vector>

namespace kiv {

// Starts a thread that runs `body`; null (with the body discarded) when no thread could be made.
HANDLE startFunctionThread(std::function<void()> body);

// Closes and removes the handles of threads that have ended, so that owners which start
// threads again and again keep only the live ones.
void forgetEndedThreads(std::vector<HANDLE>& threads);

}  // namespace kiv

#endif
