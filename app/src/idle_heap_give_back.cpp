/*
 * Hands IdleGiveBack a function that compacts the process heap, then starts it.
 */
#include <windows.h>

#include "app/idle_heap_give_back.h"

#include <cstdio>

#include "common/idle_give_back.h"

namespace {

void compactProcessHeap() {
  // Zero alone is no failure: HeapCompact also returns it when the heap has no free block, so the
  // last error decides.
  if (HeapCompact(GetProcessHeap(), 0) != 0 || GetLastError() == ERROR_SUCCESS) return;
  char text[96];
  snprintf(text, sizeof text, "IdleGiveBack: HeapCompact failed, error=%lu\n", static_cast<unsigned long>(GetLastError()));
  OutputDebugStringA(text);
}

}  // namespace

bool startIdleHeapGiveBack() {
  IdleGiveBack::compactWith(&compactProcessHeap);
  return IdleGiveBack::start();
}
