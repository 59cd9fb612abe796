// A program that enters its own folder as the application does (its file's name from
// GetModuleFileNameW, cut at the last separator, given to SetCurrentDirectoryW) and then makes
// "entered" there by its bare name, after a line on its input when given "wait" (so that a test
// can replace its file first), and says the name it was told; or, given "load" and a name, loads
// that resource library. Copied into folders of a test's making, it shows where those land.
// Says "ok" or the error.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int fail(const char* what) {
  printf("%s: error %lu\n", what, static_cast<unsigned long>(GetLastError()));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "load") == 0) {
    if (LoadLibraryA(argv[2]) == nullptr) return fail("load");
    printf("ok\n");
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "wait") == 0 && getchar() == EOF) return fail("wait");
  std::vector<wchar_t> path(8192);
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return fail("name");
  const std::wstring full(path.data(), n);
  const std::wstring folder = full.substr(0, full.find_last_of(L"\\/"));
  if (!SetCurrentDirectoryW(folder.c_str())) return fail("enter");
  HANDLE file = CreateFileW(L"entered", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail("create");
  CloseHandle(file);
  printf("ok\n");
  if (argc == 2) printf("%ls\n", full.c_str());
  return 0;
}
