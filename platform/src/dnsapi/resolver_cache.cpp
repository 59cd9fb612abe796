#include <sys/stat.h>

#include <windows.h>
#include <windns.h>

#include <platform/dns_cache.h>

#include <atomic>
#include <mutex>
#include <string>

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

// The tool is started as every program the layer starts is (CreateProcess): found by the one
// rule, never in a folder another user can change nor through an empty or relative PATH entry,
// and hidden, so it gets /dev/null for its standard streams and none of our descriptors (the
// flush runs while the DNS block is still held; its socket must not live on in a child).
DWORD runQuietly(const char* const* argv) {
  std::string command;
  for (const char* const* word = argv; *word != nullptr; ++word) {
    if (!command.empty()) command += " ";
    command += *word;
  }
  STARTUPINFOA start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION started{};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &start,
                      &started)) {
    return GetLastError();
  }
  CloseHandle(started.hThread);
  DWORD code = 1;
  const bool ended = WaitForSingleObject(started.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                     GetExitCodeProcess(started.hProcess, &code);
  CloseHandle(started.hProcess);
  return ended && code == 0 ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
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
