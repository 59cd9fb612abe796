// A second process for the named mutex tests. It opens the mutex named on its command
// line, reports "exists" or "new", then obeys one command a line from its standard input
// and answers each on its standard output:
//   try -> "owned" or "busy"; wait -> "owned" once it owns it; release -> "released" or "failed".
// It ends at the end of its input.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::wstring name;
  for (const char* p = argv[1]; *p; ++p) name += static_cast<wchar_t>(*p);
  HANDLE m = CreateMutexW(nullptr, FALSE, name.c_str());
  if (!m) {
    printf("error %lu\n", static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  printf(GetLastError() == ERROR_ALREADY_EXISTS ? "exists\n" : "new\n");
  fflush(stdout);
  char line[64];
  while (fgets(line, sizeof(line), stdin)) {
    if (strncmp(line, "try", 3) == 0) {
      printf(WaitForSingleObject(m, 0) == WAIT_OBJECT_0 ? "owned\n" : "busy\n");
    } else if (strncmp(line, "wait", 4) == 0) {
      printf(WaitForSingleObject(m, INFINITE) == WAIT_OBJECT_0 ? "owned\n" : "failed\n");
    } else if (strncmp(line, "release", 7) == 0) {
      printf(ReleaseMutex(m) ? "released\n" : "failed\n");
    }
    fflush(stdout);
  }
  CloseHandle(m);
  return 0;
}
