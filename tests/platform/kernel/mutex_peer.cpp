// A second process for the named mutex tests. It opens the mutex named on its command
// line, reports "exists", "new" or "error <last error>", then obeys one command a line from
// its standard input and answers each on its standard output:
//   try -> "owned" or "busy"; wait -> "owned" once it owns it; release -> "released" or "failed";
//   mutex NAME, semaphore NAME -> makes one more such object and closes it again: as above.
// It ends at the end of its input.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Says what making `h` gave.
void report(HANDLE h) {
  if (!h) {
    printf("error %lu\n", static_cast<unsigned long>(GetLastError()));
  } else {
    printf(GetLastError() == ERROR_ALREADY_EXISTS ? "exists\n" : "new\n");
  }
  fflush(stdout);
}

std::string argumentOf(const char* line, size_t skip) {
  std::string name(line + skip);
  while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::wstring name;
  for (const char* p = argv[1]; *p; ++p) name += static_cast<wchar_t>(*p);
  HANDLE m = CreateMutexW(nullptr, FALSE, name.c_str());
  report(m);
  char line[128];
  while (fgets(line, sizeof(line), stdin)) {
    if (strncmp(line, "try", 3) == 0) {
      printf(WaitForSingleObject(m, 0) == WAIT_OBJECT_0 ? "owned\n" : "busy\n");
    } else if (strncmp(line, "wait", 4) == 0) {
      printf(WaitForSingleObject(m, INFINITE) == WAIT_OBJECT_0 ? "owned\n" : "failed\n");
    } else if (strncmp(line, "release", 7) == 0) {
      printf(ReleaseMutex(m) ? "released\n" : "failed\n");
    } else if (strncmp(line, "mutex ", 6) == 0) {
      HANDLE other = CreateMutexA(nullptr, FALSE, argumentOf(line, 6).c_str());
      report(other);
      if (other) CloseHandle(other);
    } else if (strncmp(line, "semaphore ", 10) == 0) {
      HANDLE other = CreateSemaphoreA(nullptr, 1, 1, argumentOf(line, 10).c_str());
      report(other);
      if (other) CloseHandle(other);
    }
    fflush(stdout);
  }
  if (m) CloseHandle(m);
  return 0;
}
