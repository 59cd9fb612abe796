#include "kivnet/function_thread.h"

#include <memory>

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

}  // namespace kiv
