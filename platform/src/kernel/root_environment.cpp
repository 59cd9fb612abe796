#include <platform/root_environment.h>

#include <stdlib.h>
#include <unistd.h>

#include <windows.h>

#include <platform/account_home.h>

#include <cstring>

namespace platform {

const char* const kRootDroppedVariables[] = {
    // The base-directory and temporary-file conventions.
    "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS",
    "TMPDIR",
    // The X library: its locale tables and the modules beside them, compose files and their
    // cache, resources, key names and colour data.
    "XLOCALEDIR", "XLOCALELIBDIR", "XCOMPOSEFILE", "XCOMPOSECACHE", "XENVIRONMENT", "XKEYSYMDB", "XCMSDB",
    // The cursor library: its folders, and the theme it takes as a path under them.
    "XCURSOR_PATH", "XCURSOR_THEME",
    // Fontconfig: its configuration and the root its folders are taken under.
    "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT",
    // The input/output library under the keyring's bus: modules it would load and run.
    "GIO_EXTRA_MODULES", "GIO_MODULE_DIR",
};
const size_t kRootDroppedVariableCount = sizeof kRootDroppedVariables / sizeof kRootDroppedVariables[0];

namespace {

// Root's own session folder: the only runtime folder root takes from the environment.
constexpr char kRootsRuntime[] = "/run/user/0";
constexpr char kRootsFallbackHome[] = "/root";

std::string rootsHome() {
  const std::string home = accountHome(0);
  if (!home.empty() && home[0] == '/') return home;
  OutputDebugStringA("[kernel] root has no home in the account database; /root is used\n");
  return kRootsFallbackHome;
}

bool absolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

void useRootsOwnEnvironment() {
  if (geteuid() != 0) return;
  const std::string home = accountHome(0);
  if (home.empty() || home[0] != '/') {
    OutputDebugStringA("[kernel] root has no home in the account database; HOME is taken out\n");
    unsetenv("HOME");
  } else {
    setenv("HOME", home.c_str(), 1);
  }
  for (size_t i = 0; i < kRootDroppedVariableCount; ++i) unsetenv(kRootDroppedVariables[i]);
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && std::strcmp(runtime, kRootsRuntime) != 0) unsetenv("XDG_RUNTIME_DIR");
}

std::string runtimeFolder() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] == '\0') return "";
  if (geteuid() == 0 && std::strcmp(runtime, kRootsRuntime) != 0) return "";
  return runtime;
}

std::string homeFolder() {
  const uid_t uid = geteuid();
  if (uid == 0) return rootsHome();
  const char* home = getenv("HOME");
  if (absolute(home)) return home;
  const std::string account = accountHome(uid);
  if (!account.empty() && account[0] == '/') return account;
  OutputDebugStringA(("[kernel] user " + std::to_string(uid) + " has no home; /root is used\n").c_str());
  return kRootsFallbackHome;
}

std::string dataFolder() {
  const char* data = geteuid() == 0 ? nullptr : getenv("XDG_DATA_HOME");
  return absolute(data) ? std::string(data) : homeFolder() + "/.local/share";
}

bool trustedPeer(uid_t peer) { return peer == geteuid() || peer == 0; }

}  // namespace platform
