#include <platform/account_home.h>

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Folders the base-directory convention, the temporary-file convention and the display's and
// fonts' libraries take from the environment; as root they fall back to root's home and the
// system's folders.
constexpr const char* kFolderVariables[] = {
    "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "TMPDIR",
    "XCOMPOSEFILE",    "XENVIRONMENT",  "XCURSOR_PATH",   "FONTCONFIG_FILE", "FONTCONFIG_PATH",
};

// Root's own session folder is the only runtime folder root takes from the environment.
constexpr char kRootsRuntime[] = "/run/user/0";

}  // namespace

std::string accountHome(uid_t uid) {
  std::vector<char> buffer(1024);
  for (;;) {
    struct passwd entry;
    struct passwd* found = nullptr;
    const int error = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return error == 0 && found != nullptr && found->pw_dir != nullptr ? found->pw_dir : "";
  }
}

void useAccountHomeAsRoot() {
  if (geteuid() != 0) return;
  const std::string home = accountHome(0);
  if (home.empty() || home[0] != '/') {
    OutputDebugStringA("[kernel] root has no home in the account database; HOME is taken out\n");
    unsetenv("HOME");
  } else {
    setenv("HOME", home.c_str(), 1);
  }
  for (const char* name : kFolderVariables) unsetenv(name);
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && std::strcmp(runtime, kRootsRuntime) != 0) unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace platform
