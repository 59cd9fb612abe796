#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>
#include <windns.h>

#include <platform/dns_cache.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

#include "program_path.h"

extern char** environ;

namespace {

std::atomic<unsigned long> gFlushes{0};
std::mutex gRootLock;
std::string gRoot = "/";

// A resolver cache that runs here, found by its control socket, and the command that
// empties it.
struct ResolverCache {
  const char* socket;
  const char* const argv[3];
};

const ResolverCache kCaches[] = {
    {"run/systemd/resolve/io.systemd.Resolve", {"resolvectl", "flush-caches", nullptr}},
    {"var/run/nscd/socket", {"nscd", "--invalidate=hosts", nullptr}},
};

bool isSocket(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The tool is found as every program the layer starts is: never in a folder another user can
// change, never through an empty or relative PATH entry.
DWORD runQuietly(const char* const* argv) {
  std::string program;
  const DWORD found = platform::resolveProgram(argv[0], &program);
  if (found != ERROR_SUCCESS) return found;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The flush runs while the DNS block is still held; its socket must not live on in a child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return rc == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return ERROR_GEN_FAILURE;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

}  // namespace

namespace platform {

unsigned long dnsFlushCount() { return gFlushes.load(); }

void setDnsCacheProbeRoot(const char* root) {
  std::lock_guard<std::mutex> g(gRootLock);
  gRoot = root ? root : "/";
  if (gRoot.empty() || gRoot.back() != '/') gRoot += '/';
}

}  // namespace platform

BOOL WINAPI DnsFlushResolverCache(void) {
  gFlushes.fetch_add(1);
  std::string root;
  {
    std::lock_guard<std::mutex> g(gRootLock);
    root = gRoot;
  }
  DWORD failure = ERROR_SUCCESS;
  for (const ResolverCache& cache : kCaches) {
    if (!isSocket(root + cache.socket)) continue;
    DWORD status = runQuietly(cache.argv);
    if (status != ERROR_SUCCESS) failure = status;
  }
  if (failure != ERROR_SUCCESS) {
    SetLastError(failure);
    return FALSE;
  }
  return TRUE;
}
