// The routes of the running connection (the servers' host routes and the tunnel's own), also
// kept in a file next to the executable: a process killed while connected cannot remove them,
// so the next start does.
#include <windows.h>

#include <sstream>

#include "app/app_context.h"
#include "app/app_log.h"
#include "handles/scoped_handle.h"
#include "kivnet/replace_file.h"
#include "app/tunnel_controller.h"
#include "tunproxy/tun_operation.h"

namespace {

constexpr DWORD kMaxRecordBytes = 64 * 1024;

std::wstring recordPath() { return exeDirectory() + L"/brimsel.routes"; }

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
  writeRecord(text);
}

// Runs once at start-up, after the single-instance check: no other instance owns these routes.
// A record in a folder that others may write could name any route: it is not read.
void TunnelController::removeLeftRoutes() {
  if (!programFolderIsOwn()) return;
  std::istringstream lines(readRecord());
  std::string line;
  int removed = 0;
  std::string kept;  // routes that could not be removed now: the next start tries again
  while (std::getline(lines, line)) {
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
