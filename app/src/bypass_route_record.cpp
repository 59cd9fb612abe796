// The routes of the running connection (the servers' host routes and the tunnel's own), also
// kept in a file next to the executable: a process killed while connected cannot remove them,
// so the next start does. The file names the process that wrote it, by its id and its creation
// time, and a start leaves the routes alone while that process still runs: it may be another
// copy of the program that the single-instance check did not find, and removing its routes
// would send its traffic outside its tunnel while it still says connected. For the same reason
// a copy never writes over, nor removes, a record whose writer is another process that runs.
// A file of an earlier version that names no process has its routes removed as they were.
#include <windows.h>

#include <cstdint>
#include <sstream>

#include "app/app_context.h"
#include "app/app_log.h"
#include "app/own_file.h"
#include "handles/scoped_handle.h"
#include "kivnet/replace_file.h"
#include "app/tunnel_controller.h"
#include "tunproxy/tun_operation.h"

namespace {

constexpr DWORD kMaxRecordBytes = 64 * 1024;

// The first word of the line that names the writer: "writer <id> <creation time>", the creation
// time as a FILETIME in one number. It is the one the system keeps for the process, which does
// not move when the clock is set: the same process always has the same, and one that takes its
// id later has another.
constexpr char kWriterWord[] = "writer";

// The previous version's line, "process <id> <start time>", named its writer by a start time
// that was reckoned from the clock as it stood when the line was written; a start time told
// now may stand apart from it by as much as the clock was set in between. Such a writer is
// taken as running when the id is a process started within this long of the recorded time, as
// the previous version took it: a process that took a dead writer's id within a minute of the
// writer's own start keeps stale host routes until it ends (they lead where the servers'
// traffic goes anyway), and a live copy of that version whose clock was set by more than this
// since looks gone; neither can be told from what such a record holds.
constexpr char kEarlierWriterWord[] = "process";
constexpr uint64_t kEarlierStartSlack = 60ull * 10000000ull;  // 100 ns units

// The one that writes or reads the record at a time, across copies of the program.
constexpr wchar_t kRecordMutexName[] = L"Local\\BrimselRouteRecord";

uint64_t fileTimeValue(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// The creation time of process `id` while it runs: false when it has ended, when no process
// has the id (a thread's id is no process's), or when it cannot be asked; `error` then says
// which (0: it is known to be gone).
bool runningProcessCreation(DWORD id, uint64_t* created, DWORD* error) {
  *error = 0;
  const ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  if (!process) {
    const DWORD why = GetLastError();
    if (why != ERROR_INVALID_PARAMETER) *error = why;
    return false;
  }
  FILETIME creation, exited, kernel, user;
  if (!GetProcessTimes(process.get(), &creation, &exited, &kernel, &user)) {
    *error = GetLastError();
    return false;
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) {
    *error = GetLastError();
    return false;
  }
  *created = fileTimeValue(creation);
  return code == STILL_ACTIVE;
}

// The line that names this process as the writer; empty when its creation time cannot be had.
std::string writerLine() {
  static const std::string line = [] {
    const DWORD id = GetCurrentProcessId();
    uint64_t created = 0;
    DWORD error = 0;
    if (!runningProcessCreation(id, &created, &error)) {
      APP_LOG(kAppLogWarning, "[TunnelController] the route record cannot name this process: error %lu",
              static_cast<unsigned long>(error));
      return std::string();
    }
    return std::string(kWriterWord) + " " + std::to_string(id) + " " + std::to_string(created) + "\n";
  }();
  return line;
}

bool startsWithWord(const std::string& line, const char* word, size_t length) {
  return line.compare(0, length, word) == 0 && line.size() > length && line[length] == ' ';
}

// Whether `line` names a writer, in this version's words or the previous one's.
bool isWriterLine(const std::string& line) {
  return startsWithWord(line, kWriterWord, sizeof kWriterWord - 1) ||
         startsWithWord(line, kEarlierWriterWord, sizeof kEarlierWriterWord - 1);
}

// Whether the process a writer line names still runs. One that cannot be asked is not taken as
// running: the system answers for every process it has, so an id it cannot answer for names
// none that could still hold these routes.
bool writerRuns(const std::string& line, DWORD* id) {
  std::istringstream fields(line);
  std::string word, rest;
  unsigned long long pid = 0, recorded = 0;
  if (!(fields >> word >> pid >> recorded) || (fields >> rest) || pid == 0 || pid > 0xFFFFFFFFull) {
    APP_LOG(kAppLogWarning, "[TunnelController] route record names no process it can find: %s", line.c_str());
    return false;
  }
  *id = static_cast<DWORD>(pid);
  uint64_t created = 0;
  DWORD error = 0;
  if (!runningProcessCreation(*id, &created, &error)) {
    if (error != 0) {
      APP_LOG(kAppLogWarning, "[TunnelController] process %lu, which wrote the route record, cannot be asked "
              "(error %lu); it is taken as gone", static_cast<unsigned long>(*id), static_cast<unsigned long>(error));
    }
    return false;
  }
  if (word == kWriterWord) return created == recorded;
  const uint64_t apart = created > recorded ? created - recorded : recorded - created;
  return apart <= kEarlierStartSlack;
}

// Held while the record is read and written: two copies never decide on one record at once.
// Made for each use, so that nothing of it stays open between connections. Without the mutex
// the record is still used, as the only way to undo a killed run's routes.
class RecordHeld {
 public:
  RecordHeld() : mutex_(CreateMutexW(nullptr, FALSE, kRecordMutexName)) {
    if (!mutex_) {
      APP_LOG(kAppLogWarning, "[TunnelController] the route record's mutex cannot be made: error %lu",
              static_cast<unsigned long>(GetLastError()));
      return;
    }
    const DWORD waited = WaitForSingleObject(mutex_.get(), INFINITE);
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    if (!held_) {
      APP_LOG(kAppLogWarning, "[TunnelController] cannot wait for the route record's mutex: error %lu",
              static_cast<unsigned long>(GetLastError()));
    }
  }
  ~RecordHeld() {
    if (held_) ReleaseMutex(mutex_.get());
  }
  RecordHeld(const RecordHeld&) = delete;
  RecordHeld& operator=(const RecordHeld&) = delete;

 private:
  const ScopedHandle mutex_;
  bool held_ = false;
};

std::wstring recordPath() {
  const std::wstring folder = programFilesFolder();
  return folder.empty() ? std::wstring() : folder + L"/brimsel.routes";
}

// Only a file nobody else can have put or changed is trusted to name routes to delete
// (own_file.h): anything else is set aside, and nothing it names is removed.
std::string readRecord() {
  std::string why;
  const ScopedHandle file = openOwnFile(recordPath(), &why);
  if (!file) {
    if (!why.empty()) {
      APP_LOG(kAppLogWarning, "[TunnelController] brimsel.routes is not read (%s); no route it names is removed",
              why.c_str());
    }
    return std::string();
  }
  std::string bytes(kMaxRecordBytes, '\0');
  DWORD n = 0;
  if (!ReadFile(file.get(), &bytes[0], kMaxRecordBytes, &n, nullptr)) n = 0;
  bytes.resize(n);
  return bytes;
}

// "<destination> <netmask> <gateway> <interface> <metric>", the addresses in host order. The
// metric names the route exactly in its delete (the user's own of the same destination,
// gateway and interface has another).
std::string recordLine(const TunOperation::added_route& r) {
  return std::to_string(r.host) + " " + std::to_string(r.netmask) + " " + std::to_string(r.gateway) + " " +
         std::to_string(r.ifIndex) + " " + std::to_string(r.metric) + "\n";
}

// An earlier version wrote no metric: it made every route at metric 1.
constexpr uint32_t kEarlierRecordMetric = 1;

// One route line, of this version or the earlier one; false for anything else.
bool parseRouteLine(const std::string& line, TunOperation::added_route* route) {
  std::istringstream fields(line);
  uint32_t value[5] = {};
  int count = 0;
  std::string word;
  while (fields >> word) {
    if (count == 5 || word.size() > 10 || word.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long long v = std::stoull(word);
    if (v > 0xFFFFFFFFull) return false;
    value[count++] = static_cast<uint32_t>(v);
  }
  if (count != 4 && count != 5) return false;
  *route = TunOperation::added_route{value[0], value[1], value[2], value[3], count == 5 ? value[4] : kEarlierRecordMetric};
  return true;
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
  const RecordHeld held;
  const std::string own = writerLine();
  std::istringstream record(readRecord());
  std::string first;
  DWORD other = 0;
  if (std::getline(record, first) && isWriterLine(first) && first + "\n" != own && writerRuns(first, &other)) {
    APP_LOG(kAppLogWarning, "[TunnelController] the route record is that of process %lu, which still runs; this "
            "copy's routes are not recorded", static_cast<unsigned long>(other));
    return;
  }
  writeRecord(text.empty() ? text : own + text);
}

// Runs once at start-up, before any connection. A record in a folder that others may write
// could name any route: it is not read.
void TunnelController::removeLeftRoutes() {
  if (!programFolderIsOwn()) return;
  const RecordHeld held;
  std::istringstream lines(readRecord());
  std::string line;
  int removed = 0;
  std::string kept;  // routes that could not be removed now: the next start tries again
  bool first = true;
  while (std::getline(lines, line)) {
    const bool writer = first && isWriterLine(line);
    first = false;
    DWORD id = 0;
    if (writer && writerRuns(line, &id)) {
      APP_LOG(kAppLogInfo, "[TunnelController] the recorded routes are those of process %lu, which still runs; "
              "they are left alone", static_cast<unsigned long>(id));
      return;
    }
    if (writer) continue;
    TunOperation::added_route route{};
    if (!parseRouteLine(line, &route)) {
      APP_LOG(kAppLogWarning, "[TunnelController] route record line ignored: %s", line.c_str());
      continue;
    }
    const DWORD status = TunOperation::deleteRouteRow(route);
    if (status == NO_ERROR) ++removed;
    else if (!route_gone(status)) {
      APP_LOG(kAppLogWarning, "[TunnelController] cannot remove a route left by an earlier run: error %lu",
              static_cast<unsigned long>(status));
      kept += recordLine(route);
    }
  }
  if (removed > 0) APP_LOG(kAppLogInfo, "[TunnelController] removed %d route(s) left by an earlier run", removed);
  writeRecord(kept);
}
