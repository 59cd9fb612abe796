// The routes of the running connection (the servers' host routes and the tunnel's own), also
// kept in a file next to the executable: a process killed while connected cannot remove them,
// so the next start does. The file names the process that wrote it, by its id and its start
// time, and a start leaves the routes alone while that process still runs: it may be another
// copy of the program that the single-instance check did not find, and removing its routes
// would send its traffic outside its tunnel while it still says connected. A file of an
// earlier version names no process; its routes are removed as they were.
#include <windows.h>

#include <cstdint>
#include <sstream>

#include "app/app_context.h"
#include "app/app_log.h"
#include "handles/scoped_handle.h"
#include "kivnet/replace_file.h"
#include "app/tunnel_controller.h"
#include "tunproxy/tun_operation.h"

namespace {

constexpr DWORD kMaxRecordBytes = 64 * 1024;

// The first word of the line that names the writer: "process <id> <start time>", the start
// time as a FILETIME in one number.
constexpr char kWriterWord[] = "process";

// How far the start time of the same process may be told apart at two moments: it is told
// from the clock, which may have been set in between. A process that took a dead writer's id
// within this long of the writer's own start is not worth a live copy's routes.
constexpr uint64_t kSameStartSlack = 60ull * 10000000ull;  // 100 ns units

uint64_t fileTimeValue(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// The start time of process `id`; false when it runs no more (or cannot be asked: *gone then
// says whether it is known to be gone).
bool processStart(DWORD id, uint64_t* start, bool* gone) {
  *gone = false;
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (process == nullptr) {
    *gone = GetLastError() == ERROR_INVALID_PARAMETER;
    return false;
  }
  FILETIME created, exited, kernel, user;
  const bool known = GetProcessTimes(process, &created, &exited, &kernel, &user) != FALSE;
  DWORD code = 0;
  if (known && GetExitCodeProcess(process, &code) && code != STILL_ACTIVE) *gone = true;
  CloseHandle(process);
  *start = fileTimeValue(created);
  return known && !*gone;
}

// The line that names this process as the writer; empty when its start time cannot be had.
std::string writerLine() {
  static const std::string line = [] {
    const DWORD id = GetCurrentProcessId();
    uint64_t start = 0;
    bool gone = false;
    if (!processStart(id, &start, &gone)) {
      APP_LOG(kAppLogWarning, "[TunnelController] the route record cannot name this process: error %lu",
              static_cast<unsigned long>(GetLastError()));
      return std::string();
    }
    return std::string(kWriterWord) + " " + std::to_string(id) + " " + std::to_string(start) + "\n";
  }();
  return line;
}

// Whether the process a writer line names still runs. One that cannot be asked counts as
// running: its routes stay, where removing them could cut a live connection short.
bool writerRuns(const std::string& line, DWORD* id) {
  std::istringstream fields(line);
  std::string word;
  unsigned long long pid = 0, recorded = 0;
  if (!(fields >> word >> pid >> recorded) || pid == 0 || pid > 0xFFFFFFFFull) {
    APP_LOG(kAppLogWarning, "[TunnelController] route record names no process it can find: %s", line.c_str());
    return false;
  }
  *id = static_cast<DWORD>(pid);
  uint64_t start = 0;
  bool gone = false;
  if (!processStart(*id, &start, &gone)) return !gone;
  const uint64_t apart = start > recorded ? start - recorded : recorded - start;
  return apart <= kSameStartSlack;
}

std::wstring recordPath() {
  const std::wstring folder = programFilesFolder();
  return folder.empty() ? std::wstring() : folder + L"/brimsel.routes";
}

// Only a regular file is trusted to name routes to delete: a link there is not followed and a
// pipe not waited on.
std::string readRecord() {
  const ScopedHandle file(CreateFileW(recordPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    if (error == ERROR_CANT_ACCESS_FILE) {
      APP_LOG(kAppLogWarning, "[TunnelController] brimsel.routes is a link or not a regular file; it is not read");
    } else if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      APP_LOG(kAppLogWarning, "[TunnelController] cannot read the route record: error %lu",
              static_cast<unsigned long>(error));
    }
    return std::string();
  }
  std::string bytes(kMaxRecordBytes, '\0');
  DWORD n = 0;
  if (!ReadFile(file.get(), &bytes[0], kMaxRecordBytes, &n, nullptr)) n = 0;
  bytes.resize(n);
  return bytes;
}

std::string recordLine(const TunOperation::added_route& r) {
  return std::to_string(r.host) + " " + std::to_string(r.netmask) + " " + std::to_string(r.gateway) + " " +
         std::to_string(r.ifIndex) + "\n";
}

// An empty text removes the file (a link there: the link). The new text takes the name's place
// whole, so whatever was planted there is replaced, never written through.
void writeRecord(const std::string& text) {
  if (!programFolderIsOwn()) return;
  const std::wstring path = recordPath();
  if (text.empty()) {
    if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
      APP_LOG(kAppLogWarning, "[TunnelController] cannot remove the route record: error %lu",
              static_cast<unsigned long>(GetLastError()));
    }
    return;
  }
  if (!kiv::replaceFileContents(path, text)) {
    APP_LOG(kAppLogWarning, "[TunnelController] cannot record the connection's routes: error %lu",
            static_cast<unsigned long>(GetLastError()));
  }
}

}  // namespace

void TunnelController::saveRouteRecord() const {
  std::string text;
  for (const TunOperation::added_route& r : TunOperation::getInstance()->addedRoutes()) text += recordLine(r);
  writeRecord(text.empty() ? text : writerLine() + text);
}

// Runs once at start-up, before any connection. A record in a folder that others may write
// could name any route: it is not read.
void TunnelController::removeLeftRoutes() {
  if (!programFolderIsOwn()) return;
  std::istringstream lines(readRecord());
  std::string line;
  int removed = 0;
  std::string kept;  // routes that could not be removed now: the next start tries again
  bool first = true;
  while (std::getline(lines, line)) {
    const bool writer = first && line.compare(0, sizeof kWriterWord - 1, kWriterWord) == 0;
    first = false;
    DWORD id = 0;
    if (writer && writerRuns(line, &id)) {
      APP_LOG(kAppLogInfo, "[TunnelController] the recorded routes are those of process %lu, which still runs; "
              "they are left alone", static_cast<unsigned long>(id));
      return;
    }
    if (writer) continue;
    std::istringstream fields(line);
    unsigned long long value[4] = {};
    bool ok = true;
    for (unsigned long long& v : value) ok = ok && (fields >> v) && v <= 0xFFFFFFFFull;
    if (!ok) {
      APP_LOG(kAppLogWarning, "[TunnelController] route record line ignored: %s", line.c_str());
      continue;
    }
    const TunOperation::added_route route{static_cast<uint32_t>(value[0]), static_cast<uint32_t>(value[1]),
                                          static_cast<uint32_t>(value[2]), static_cast<uint32_t>(value[3])};
    const DWORD status = TunOperation::deleteRouteRow(route);
    if (status == NO_ERROR) ++removed;
    else if (status != ERROR_NOT_FOUND) {
      APP_LOG(kAppLogWarning, "[TunnelController] cannot remove a route left by an earlier run: error %lu",
              static_cast<unsigned long>(status));
      kept += recordLine(route);
    }
  }
  if (removed > 0) APP_LOG(kAppLogInfo, "[TunnelController] removed %d route(s) left by an earlier run", removed);
  writeRecord(kept);
}
