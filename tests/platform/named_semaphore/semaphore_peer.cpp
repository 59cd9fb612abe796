// Another process for the named-semaphore tests.
//   semaphore_peer wait NAME MS   opens NAME and waits: exit 0 when it got (and gave back)
//                                 a unit, 2 on time-out, 3 when the wait failed, 4 when
//                                 there is no such semaphore
//   semaphore_peer hold NAME      creates or opens NAME, takes a unit, says "held" and
//                                 sleeps until it is killed
#include <unistd.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "wait") == 0) {
    HANDLE h = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, argv[2]);
    if (!h) return 4;
    DWORD r = WaitForSingleObject(h, static_cast<DWORD>(atoi(argv[3])));
    if (r == WAIT_OBJECT_0) {
      ReleaseSemaphore(h, 1, nullptr);
      return 0;
    }
    return r == WAIT_TIMEOUT ? 2 : 3;
  }
  if (argc == 3 && strcmp(argv[1], "hold") == 0) {
    HANDLE h = CreateSemaphoreA(nullptr, 1, 1, argv[2]);
    if (!h || WaitForSingleObject(h, INFINITE) != WAIT_OBJECT_0) return 3;
    puts("held");
    fflush(stdout);
    for (;;) pause();
  }
  return 64;
}
