#include "kivnet/function_thread.h"

#include <memory>

#include "common/scoped_handle.h"

namespace kiv {

namespace {

DWORD WINAPI runThreadBody(LPVOID parameter) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(parameter));
  (*body)();
  return 0;
}

}  // namespace

HANDLE startFunctionThread(std::function<void()> body) {
  auto parameter = std::make_unique<std::function<void()>>(std::move(body));
  HANDLE thread = CreateThread(nullptr, 0, runThreadBody, parameter.get(), 0, nullptr);
  // The thread owns the body from here (runThreadBody frees it).
  if (thread != nullptr) parameter.release();
  return thread;
}

void forgetEndedThreads(std::vector<HANDLE>& threads) {
  for (auto it = threads.begin(); it != threads.end();) {
    if (WaitForSingleObject(*it, 0) == WAIT_OBJECT_0) {
      const ScopedHandle ended(*it);
      it = threads.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace kiv
