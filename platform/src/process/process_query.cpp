// A process opened by its id is pinned by a pidfd: once it ends its id may go to another
// process, and the pidfd is what tells the two apart. Its figures come from /proc/<pid>/stat,
// read only while the pidfd says the process is still the one opened (or a zombie of it).
// Where no pidfd can be had the process is found through /proc alone: an id that is a thread's
// and not a process's is no process, as on Windows, and a process found there is told apart
// from a later one with its id by its start in ticks since boot, which no two processes of one
// boot share at one id.
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include <platform/boot_start.h>
#include <platform/kernel_object.h>
#include <platform/process_lookup.h>
#include <platform/unique_fd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "process_query.h"

namespace platform {

namespace {

constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;  // 100 ns units from 1601
constexpr uint64_t kFileTimeUnitsPerSecond = 10000000ull;

// The fields of /proc/<pid>/stat after the command name (which may hold spaces and
// parentheses): [0] is the state, field n of proc(5) is [n - 3]. Empty when unreadable.
std::vector<std::string> statFields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return {};
  const size_t name = line.rfind(')');
  if (name == std::string::npos) return {};
  std::istringstream rest(line.substr(name + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

constexpr size_t kState = 0;
constexpr size_t kUserTicks = 11;
constexpr size_t kKernelTicks = 12;
constexpr size_t kStartTicks = 19;
constexpr size_t kExitStatus = 49;

uint64_t fieldAt(const std::vector<std::string>& fields, size_t at) {
  return at < fields.size() ? std::strtoull(fields[at].c_str(), nullptr, 10) : 0;
}

// The process that the id `pid` belongs to (Tgid of /proc/<pid>/status): the id itself for a
// process, another for a thread; -1 with errno set when it cannot be read (ENOENT: no such id).
pid_t processOfId(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  if (!in) return -1;
  for (std::string key; in >> key;) {
    if (key == "Tgid:") {
      long tgid = -1;
      in >> tgid;
      return static_cast<pid_t>(tgid);
    }
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  errno = EIO;
  return -1;
}

std::mutex openingLock;
std::function<int(pid_t)> descriptorOpening;  // guarded by openingLock; none: pidfd_open

int openDescriptor(pid_t pid) {
  {
    std::lock_guard<std::mutex> g(openingLock);
    if (descriptorOpening) return descriptorOpening(pid);
  }
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

uint64_t ticksAsFileTimeUnits(uint64_t ticks) {
  static const long perSecond = sysconf(_SC_CLK_TCK);
  return perSecond > 0 ? ticks * kFileTimeUnitsPerSecond / static_cast<uint64_t>(perSecond) : 0;
}

void setFileTime(FILETIME* at, uint64_t units) {
  at->dwLowDateTime = static_cast<DWORD>(units);
  at->dwHighDateTime = static_cast<DWORD>(units >> 32);
}

// A pidfd is readable once its process has ended.
bool hasEnded(int pidfd) {
  struct pollfd p = {pidfd, POLLIN, 0};
  int n;
  while ((n = poll(&p, 1, 0)) < 0 && errno == EINTR) {
  }
  return n > 0;
}

bool isZombie(const std::vector<std::string>& fields) {
  return !fields.empty() && (fields[kState] == "Z" || fields[kState] == "X");
}

class OpenedProcessObject final : public KernelObject {
 public:
  // `pidfd` may be none: the process is then known by its start alone.
  OpenedProcessObject(pid_t pid, UniqueFd pidfd, uint64_t startTicks)
      : pid_(pid), pidfd_(std::move(pidfd)), startTicks_(startTicks) {}

  uint64_t startTicks() const { return startTicks_; }
  bool ended() const {
    if (pidfd_) return hasEnded(pidfd_.get());
    const std::vector<std::string> fields = ownStat();
    return fields.empty() || isZombie(fields);
  }

  // The stat fields while they are still this process's: it runs, or it is a zombie with the
  // start time it was opened with. Empty once it is gone.
  std::vector<std::string> ownStat() const {
    std::vector<std::string> fields = statFields(pid_);
    if (fields.empty() || fieldAt(fields, kStartTicks) != startTicks_) return {};
    return fields;
  }

 private:
  const pid_t pid_;
  const UniqueFd pidfd_;
  const uint64_t startTicks_;
};

HANDLE refuse(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// Opens the process `pid` where no pidfd could be had (`why`, the errno of the try): through
// /proc, only when the id is a process's own and it has not ended.
HANDLE openThroughProc(pid_t pid, int why) {
  const std::vector<std::string> before = statFields(pid);
  const pid_t process = processOfId(pid);
  if (process < 0) return refuse(errno == ENOENT || errno == ESRCH ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
  if (process != pid) return refuse(ERROR_INVALID_PARAMETER);  // a thread's id: no process has it
  // Read again: the id may have gone to another process between the two reads.
  const std::vector<std::string> fields = statFields(pid);
  if (fields.empty() || before.empty() || isZombie(fields) || fieldAt(fields, kStartTicks) != fieldAt(before, kStartTicks)) {
    return refuse(ERROR_INVALID_PARAMETER);
  }
  static std::atomic<bool> said{false};
  if (why != EINVAL && !said.exchange(true)) {
    OutputDebugStringA(("[kernel] processes are asked through /proc: no process descriptor can be had (" +
                        std::string(strerror(why)) + ")")
                           .c_str());
  }
  return insertHandle(makeRef<OpenedProcessObject>(pid, UniqueFd(), fieldAt(fields, kStartTicks)));
}

}  // namespace

namespace process_lookup {

void setDescriptorOpening(std::function<int(pid_t)> opening) {
  std::lock_guard<std::mutex> g(openingLock);
  descriptorOpening = std::move(opening);
}

}  // namespace process_lookup

bool openedProcessExitCode(HANDLE handle, DWORD* exitCode) {
  Ref<OpenedProcessObject> p = referenceHandleAs<OpenedProcessObject>(handle);
  if (!p) return false;
  if (!p->ended()) {
    *exitCode = STILL_ACTIVE;
    return true;
  }
  // A zombie still holds its status; a process already reaped by its parent does not.
  const std::vector<std::string> fields = p->ownStat();
  if (!isZombie(fields) || fields.size() <= kExitStatus) {
    *exitCode = static_cast<DWORD>(-1);
    return true;
  }
  const int status = static_cast<int>(fieldAt(fields, kExitStatus));
  *exitCode = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 128 + static_cast<DWORD>(WTERMSIG(status));
  return true;
}

}  // namespace platform

DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId) {
  (void)bInheritHandle;  // handles are never inherited here
  if ((dwDesiredAccess & ~static_cast<DWORD>(PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION)) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const pid_t pid = static_cast<pid_t>(dwProcessId);
  if (pid <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  platform::UniqueFd pidfd(platform::openDescriptor(pid));
  if (!pidfd) {
    const int why = errno;
    if (why == ESRCH) return platform::refuse(ERROR_INVALID_PARAMETER);
    return platform::openThroughProc(pid, why);
  }
  // The stat read after the pidfd was made is the pinned process's only while that has not
  // ended: its id could have gone to another one between the two. One that has ended (a
  // zombie) is not opened: nothing of it is left to ask.
  const std::vector<std::string> fields = platform::statFields(pid);
  if (fields.empty() || platform::isZombie(fields) || platform::hasEnded(pidfd.get())) {
    return platform::refuse(ERROR_INVALID_PARAMETER);
  }
  return platform::insertHandle(platform::makeRef<platform::OpenedProcessObject>(
      pid, std::move(pidfd), platform::fieldAt(fields, platform::kStartTicks)));
}

BOOL GetProcessTimes(HANDLE hProcess, LPFILETIME lpCreationTime, LPFILETIME lpExitTime, LPFILETIME lpKernelTime,
                     LPFILETIME lpUserTime) {
  platform::Ref<platform::OpenedProcessObject> p = platform::referenceHandleAs<platform::OpenedProcessObject>(hProcess);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpCreationTime || !lpExitTime || !lpKernelTime || !lpUserTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The boot's start as kept for the boot, not as the clock makes it now: the creation time of
  // one process stays the same when the clock is set.
  const uint64_t boot = platform::bootStartSeconds();
  if (boot == 0) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  platform::setFileTime(lpCreationTime, platform::kUnixEpochAsFileTime + boot * platform::kFileTimeUnitsPerSecond +
                                            platform::ticksAsFileTimeUnits(p->startTicks()));
  // The times spent are known while the process (or its zombie) is there; the end is not timed.
  const std::vector<std::string> fields = p->ownStat();
  platform::setFileTime(lpExitTime, 0);
  platform::setFileTime(lpKernelTime, platform::ticksAsFileTimeUnits(platform::fieldAt(fields, platform::kKernelTicks)));
  platform::setFileTime(lpUserTime, platform::ticksAsFileTimeUnits(platform::fieldAt(fields, platform::kUserTicks)));
  return TRUE;
}
