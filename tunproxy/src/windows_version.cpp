/*
 * Sorts the version that GetVersionExW reports into WINXP, WINVISTA, WIN7 or WIN8, or checks it
 * against a given minimum, with version_at_least making each comparison.
 */
#include "tunproxy/windows_version.h"

#include <windows.h>

#include "tunproxy/log.h"

// The minor number counts only when the majors are equal, so 10.0 is at least 6.1.
bool version_at_least(unsigned have_major, unsigned have_minor, unsigned major, unsigned minor) {
  return have_major > major || (have_major == major && have_minor >= minor);
}

bool windows_version_at_least(unsigned major, unsigned minor) {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return false;
  return version_at_least(info.dwMajorVersion, info.dwMinorVersion, major, minor);
}

int windows_version_of(unsigned have_major, unsigned have_minor) {
  if (!version_at_least(have_major, have_minor, 5, 1)) {
    ENGINE_LOG(M_FATAL, "Error: Windows version must be XP or greater.");
  }
  // Order matters, oldest first: 6.1 passes the 6.0 and 6.1 tests, fails 6.2 and gives WIN7.
  if (!version_at_least(have_major, have_minor, 6, 0)) return WINXP;
  if (!version_at_least(have_major, have_minor, 6, 1)) return WINVISTA;
  if (!version_at_least(have_major, have_minor, 6, 2)) return WIN7;
  return WIN8;
}

int windows_version() {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  // A failed query goes in as 0.0, which is below 5.1 and so reaches the M_FATAL log.
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return windows_version_of(0, 0);
  return windows_version_of(info.dwMajorVersion, info.dwMinorVersion);
}
