/*
 * Starts a program for the two Windows calls: each checks its arguments, refuses flags that cannot
 * be honoured and fills a Request, and start does the rest. That splits the command line, resolves
 * the program file, spawns it from a short-lived thread and wraps the pid in a ProcessObject with
 * two handles. The watcher begins before the handles are made, and the caller's structure is
 * filled only when everything has succeeded.
 */
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <platform/access_mode.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "process_object.h"
#include "program_path.h"

extern char** environ;

namespace {

std::string toUtf8(const wchar_t* text, size_t count) {
  if (count == 0) return std::string();
  // The first call only measures. Since the length is passed explicitly, no terminator is counted
  // and the string gets exactly the converted size; a failed measurement gives an empty string.
  int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(count), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(count), &out[0], size, nullptr, nullptr);
  return out;
}

std::string toUtf8(const wchar_t* text) { return text ? toUtf8(text, wcslen(text)) : std::string(); }

// An environment block: texts each ended by a zero, the block by one more.
template <class C>
std::vector<std::string> blockEntries(const C* block) {
  std::vector<std::string> entries;
  const C* p = block;
  while (*p) {
    size_t n = 0;
    while (p[n]) ++n;
    if constexpr (sizeof(C) == 1) {
      entries.emplace_back(reinterpret_cast<const char*>(p), n);
    } else {
      entries.push_back(toUtf8(p, n));
    }
    p += n + 1;
  }
  return entries;
}

// The form both calls reduce their arguments to. The flag hasEnvironment keeps an empty block
// apart from none: the first starts the child without variables, the second hands it the caller's
// environ.
struct Request {
  std::string application;  // empty: the first word of the command line
  std::string commandLine;
  bool hidden = false;
  bool hasEnvironment = false;
  std::vector<std::string> environment;
  std::string directory;  // empty: the caller's
};

DWORD spawnErrorToWin32(int rc) {
  switch (rc) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
      return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// Expects info to have been checked by the caller. On failure it returns FALSE with the last error
// set and leaves info untouched.
BOOL start(const Request& request, LPPROCESS_INFORMATION info) {
  std::vector<std::string> args = platform::splitCommandLine(request.commandLine);
  const std::string name = !request.application.empty() ? request.application : (args.empty() ? "" : args[0]);
  // A blank command line gives no words, yet the child still needs an argv[0], so the name takes
  // that place.
  if (args.empty()) args.push_back(name);
  std::string program;
  DWORD error = platform::resolveProgram(name, &program);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }

  std::vector<char*> argv;
  // argv and envp point into the strings of args and envCopy, so neither vector may change or go
  // away before the spawner is joined.
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::vector<std::string> envCopy = request.environment;
  std::vector<char*> envp;
  for (std::string& e : envCopy) envp.push_back(&e[0]);
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order added: 0 to 2 are replaced first, then everything from 3 up is
  // closed, then the directory changes.
  if (request.hidden) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // Handles are never file descriptors, so nothing beyond the standard streams goes along.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!request.directory.empty()) {
    std::string dir = request.directory;
    for (char& c : dir) {
      if (c == '\\') c = '/';
    }
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // A blocked mask and ignored signals would outlive the exec; the child therefore starts with
  // nothing blocked and signals at their default action.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = 0;
  // The child gets the umask the program found at its start, not the program's private one.
  // The umask is the whole process's: a thread of our own with a file-system context of its
  // own sets it for the child alone, so no other thread's files are made meanwhile with it.
  std::thread spawner([&] {
    // If this fails the umask would still be shared with the other threads, so nothing is spawned
    // and rc carries the error out.
    if (unshare(CLONE_FS) != 0) {
      rc = errno;
      return;
    }
    umask(platform::startingUmask());
    rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(),
                     request.hasEnvironment ? envp.data() : environ);
  });
  spawner.join();
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number rather than setting errno, so both failures in the thread
  // arrive here through rc.
  if (rc != 0) {
    SetLastError(spawnErrorToWin32(rc));
    return FALSE;
  }

  auto process = platform::makeRef<platform::ProcessObject>(pid);
  // The watcher keeps its own reference, so the child is reaped even when making a handle fails or
  // the caller closes both at once.
  platform::watchProcess(process);
  HANDLE hProcess = platform::insertHandle(process);
  HANDLE hThread = hProcess ? platform::insertHandle(process->thread()) : nullptr;
  if (!hThread) {
    if (hProcess) CloseHandle(hProcess);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  info->hProcess = hProcess;
  info->hThread = hThread;
  info->dwProcessId = static_cast<DWORD>(pid);
  info->dwThreadId = static_cast<DWORD>(pid);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// What cannot be honoured here is refused rather than ignored.
bool supported(DWORD flags, DWORD startFlags) {
  return (flags & (CREATE_SUSPENDED | DEBUG_PROCESS)) == 0 && (startFlags & STARTF_USESTDHANDLES) == 0;
}

// wShowWindow counts only with STARTF_USESHOWWINDOW set; a hidden start sends the standard streams
// to /dev/null.
bool hidden(DWORD flags, DWORD startFlags, WORD show) {
  return (flags & (CREATE_NO_WINDOW | DETACHED_PROCESS)) != 0 ||
         ((startFlags & STARTF_USESHOWWINDOW) != 0 && show == SW_HIDE);
}

}  // namespace

BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD dwCreationFlags, LPVOID lpEnvironment,
                    LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation) {
  if (lpProcessInformation == nullptr || lpStartupInfo == nullptr ||
      (lpApplicationName == nullptr && lpCommandLine == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!supported(dwCreationFlags, lpStartupInfo->dwFlags)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  Request r;
  r.application = lpApplicationName ? lpApplicationName : "";
  r.commandLine = lpCommandLine ? lpCommandLine : r.application;
  r.hidden = hidden(dwCreationFlags, lpStartupInfo->dwFlags, lpStartupInfo->wShowWindow);
  if (lpEnvironment) {
    r.hasEnvironment = true;
    // The flag, not the letter at the end of the function's name, decides how the block is read,
    // so a narrow call may pass wide text.
    r.environment = (dwCreationFlags & CREATE_UNICODE_ENVIRONMENT)
                        ? blockEntries(static_cast<const wchar_t*>(lpEnvironment))
                        : blockEntries(static_cast<const char*>(lpEnvironment));
  }
  r.directory = lpCurrentDirectory ? lpCurrentDirectory : "";
  return start(r, lpProcessInformation);
}

BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD dwCreationFlags, LPVOID lpEnvironment,
                    LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation) {
  if (lpProcessInformation == nullptr || lpStartupInfo == nullptr ||
      (lpApplicationName == nullptr && lpCommandLine == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!supported(dwCreationFlags, lpStartupInfo->dwFlags)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  Request r;
  // A null application name or directory becomes an empty string, which start takes as not given.
  r.application = toUtf8(lpApplicationName);
  r.commandLine = lpCommandLine ? toUtf8(lpCommandLine) : r.application;
  r.hidden = hidden(dwCreationFlags, lpStartupInfo->dwFlags, lpStartupInfo->wShowWindow);
  if (lpEnvironment) {
    r.hasEnvironment = true;
    r.environment = (dwCreationFlags & CREATE_UNICODE_ENVIRONMENT)
                        ? blockEntries(static_cast<const wchar_t*>(lpEnvironment))
                        : blockEntries(static_cast<const char*>(lpEnvironment));
  }
  r.directory = toUtf8(lpCurrentDirectory);
  return start(r, lpProcessInformation);
}
