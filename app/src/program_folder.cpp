// Whether the program's folder is its own: files there steer what the program does as an
// administrator (the account it signs in as, the servers it trusts, routes it deletes, its
// log), so they are read and written only where nobody else can put or replace a file.
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/app_log.h"
#include "app/own_file.h"
#include "app/text_convert.h"

namespace {

// Empty when the folder is the program's own; else why not, for the log.
std::string whyNotPrivate(const std::wstring& folder) {
  DWORD needed = 0;
  const SECURITY_INFORMATION asked = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  GetFileSecurityW(folder.c_str(), asked, nullptr, 0, &needed);
  std::vector<BYTE> sd(needed);
  if (needed == 0 || !GetFileSecurityW(folder.c_str(), asked, sd.data(), needed, &needed)) {
    return "its access cannot be read (error " + std::to_string(GetLastError()) + ")";
  }
  return whyOthersMayChange(sd.data(), "add or replace files in it");
}

std::mutex checkedLock;
bool checked = false;        // guarded by checkedLock
std::wstring checkedFolder;  // guarded by checkedLock
bool checkedWritable = false;  // guarded by checkedLock

}  // namespace

bool programFolderIsOwn() {
  // Judged where its files are used: the folder entered, not the one its name leads to now.
  const std::wstring folder = programFilesFolder();
  std::lock_guard<std::mutex> g(checkedLock);
  if (checked && checkedFolder == folder) return checkedWritable;
  const std::string why = folder.empty() ? "it is not known or not entered" : whyNotPrivate(folder);
  checked = true;
  checkedFolder = folder;
  checkedWritable = why.empty();
  if (!checkedWritable) {
    APP_LOG(kAppLogError, "[AppContext] the program's folder %s is not its own (%s): nothing there is read or written",
            wideToUtf8(exeDirectory().c_str()).c_str(), why.c_str());
  }
  return checkedWritable;
}

std::wstring addressCacheFolder() { return programFolderIsOwn() ? programFilesFolder() : std::wstring(); }
