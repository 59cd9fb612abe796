// Starts test threads through CreateThread from lambdas, and joins them by handle.
#ifndef HARLUNE_TESTS_PLATFORM_TEST_THREADS_H
#define HARLUNE_TESTS_PLATFORM_TEST_THREADS_H

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

inline DWORD WINAPI runFunction(LPVOID p) {
  // Owned here so that a thread ending through ExitThread frees it while unwinding.
  std::unique_ptr<std::function<DWORD()>> f(static_cast<std::function<DWORD()>*>(p));
  return (*f)();
}

inline HANDLE startThread(std::function<DWORD()> body) {
  auto* f = new std::function<DWORD()>(std::move(body));
  HANDLE h = CreateThread(nullptr, 0, runFunction, f, 0, nullptr);
  if (!h) delete f;
  return h;
}

// Waits (generously) for every thread to end, then closes the handles.
inline void joinAll(const std::vector<HANDLE>& threads) {
  for (HANDLE h : threads) {
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, 10000));
    CloseHandle(h);
  }
}

#endif
