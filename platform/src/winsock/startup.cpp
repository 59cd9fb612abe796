/*
 * Keeps a count of WSAStartup calls not yet matched by WSACleanup, which decides whether WinSock
 * is started, and settles the version a program gets.
 */
#include <string.h>

#include <atomic>

#include "socket_object.h"

namespace {

std::atomic<int> gStartups{0};

constexpr WORD kHighestVersion = 0x0202;

// Compares versions as major, then minor (the low byte is the major number).
bool versionBelow(WORD a, WORD b) {
  // Version 1.3 is 0x0301, a larger number than 0x0202 (2.2), yet its major number 1 puts it
  // below.
  if (LOBYTE(a) != LOBYTE(b)) return LOBYTE(a) < LOBYTE(b);
  return HIBYTE(a) < HIBYTE(b);
}

}  // namespace

namespace platform {
bool winsockStarted() { return gStartups.load(std::memory_order_acquire) > 0; }
}  // namespace platform

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
  if (!lpWSAData) return WSAEFAULT;
  memset(lpWSAData, 0, sizeof *lpWSAData);
  lpWSAData->wHighVersion = kHighestVersion;
  lpWSAData->wVersion = versionBelow(wVersionRequested, kHighestVersion) ? wVersionRequested : kHighestVersion;
  strcpy(lpWSAData->szDescription, "WinSock 2.0");
  strcpy(lpWSAData->szSystemStatus, "Running");
  // The data is filled in even for a refused version, but no start is counted, so no cleanup is
  // owed.
  if (LOBYTE(wVersionRequested) < 1) return WSAVERNOTSUPPORTED;
  gStartups.fetch_add(1, std::memory_order_acq_rel);
  return 0;
}

int WSACleanup(void) {
  int n = gStartups.load(std::memory_order_acquire);
  do {
    // A failed exchange reloads n, so this test runs again and the count never drops below zero.
    if (n <= 0) return platform::failWith(WSANOTINITIALISED);
  } while (!gStartups.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel));
  return 0;
}

// WinSock keeps its error in the thread's last-error slot.
int WSAGetLastError(void) { return static_cast<int>(GetLastError()); }

void WSASetLastError(int iError) { SetLastError(static_cast<DWORD>(iError)); }
