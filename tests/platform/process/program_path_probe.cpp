// Says, one line per name given, which file the process layer would run for it: the path, or
// "error" and the Win32 error. Copied into folders of a test's making, it shows what a program
// there finds beside itself.
#include <cstdio>
#include <string>

#include "program_path.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string path;
    const DWORD error = platform::resolveProgram(argv[i], &path);
    if (error == ERROR_SUCCESS) {
      printf("%s\n", path.c_str());
    } else {
      printf("error %lu\n", static_cast<unsigned long>(error));
    }
  }
  return 0;
}
