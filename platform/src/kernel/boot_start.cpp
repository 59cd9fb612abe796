// The boot's start is kept in a file named after the boot's id, made whole under a name of its
// own and then moved into place where nothing is yet: the first process of the boot to move it
// there decides, and every other reads what it decided. Files of earlier boots are removed as a new one is made.
#include <platform/boot_start.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include <platform/unique_fd.h>

#include "user_object_directory.h"

namespace platform {

namespace {

constexpr char kPrefix[] = "harlune.boot.";
constexpr size_t kTextBytes = 32;

std::mutex lock;
uint64_t known = 0;                       // guarded by lock; 0 until reckoned
std::function<uint64_t()> clockReading;   // guarded by lock; none: btime
std::atomic<bool> saidUnkept{false};

// btime of /proc/stat: the boot's start as the clock now makes it; 0 when unknown.
uint64_t btime() {
  std::ifstream in("/proc/stat");
  for (std::string key; in >> key;) {
    if (key == "btime") {
      uint64_t seconds = 0;
      in >> seconds;
      return seconds;
    }
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return 0;
}

// The boot's start kept at `name` in the open folder, when the user's own file holds one; else 0.
uint64_t readKept(int folder, const std::string& name) {
  UniqueFd file(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file) return 0;
  const std::string notOwn = whyNotOwnFile(file.get(), geteuid());
  if (!notOwn.empty()) {
    OutputDebugStringA(("[kernel] boot start: " + name + " is not read: " + notOwn).c_str());
    return 0;
  }
  char text[kTextBytes] = {};
  if (pread(file.get(), text, sizeof text - 1, 0) <= 0) return 0;
  return std::strtoull(text, nullptr, 10);
}

// Removes what earlier boots kept; what this boot keeps, or is making, stays.
void removeEarlierBoots(int folder, const std::string& name) {
  std::vector<std::string> names;
  if (!folderEntries(folder, &names)) return;
  for (const std::string& entry : names) {
    if (entry.compare(0, sizeof kPrefix - 1, kPrefix) != 0 || entry.compare(0, name.size(), name) == 0) continue;
    if (unlinkat(folder, entry.c_str(), 0) != 0 && errno != ENOENT) {
      OutputDebugStringA(("[kernel] boot start: " + entry + " of an earlier boot cannot be removed (" +
                          strerror(errno) + ")").c_str());
    }
  }
}

// Keeps `seconds` as the boot's start at `name` unless another process kept one first; what is
// kept then, or 0 when nothing can be.
uint64_t keep(int folder, const std::string& name, uint64_t seconds) {
  const std::string making = name + "." + std::to_string(getpid());
  unlinkat(folder, making.c_str(), 0);
  UniqueFd file(openat(folder, making.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return 0;
  const std::string text = std::to_string(seconds) + "\n";
  const bool written = write(file.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       file.close() == 0;
  if (written && renameat2(folder, making.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) {
    removeEarlierBoots(folder, name);
    return seconds;
  }
  const int error = errno;
  unlinkat(folder, making.c_str(), 0);
  return error == EEXIST ? readKept(folder, name) : 0;
}

uint64_t reckon() {
  const uint64_t now = clockReading ? clockReading() : btime();
  const std::string id = bootId();
  UserObjectDirectory folder = id.empty() ? UserObjectDirectory() : openUserObjectDirectory();
  if (folder.fd) {
    const std::string name = kPrefix + id;
    uint64_t kept = readKept(folder.fd.get(), name);
    if (kept == 0 && now != 0) kept = keep(folder.fd.get(), name, now);
    if (kept != 0) return kept;
  }
  if (!saidUnkept.exchange(true)) {
    OutputDebugStringA(id.empty() ? "[kernel] boot start: the boot's id cannot be read; creation times follow the clock"
                                  : "[kernel] boot start: it cannot be kept; creation times follow the clock");
  }
  return now;
}

}  // namespace

std::string bootId() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  if (!std::getline(in, id)) return std::string();
  for (const char c : id) {
    if (!isxdigit(static_cast<unsigned char>(c)) && c != '-') return std::string();
  }
  return id;
}

uint64_t bootStartSeconds() {
  std::lock_guard<std::mutex> g(lock);
  if (known == 0) known = reckon();
  return known;
}

namespace boot_start {

void setClockReading(std::function<uint64_t()> reading) {
  std::lock_guard<std::mutex> g(lock);
  clockReading = std::move(reading);
}

void forget() {
  std::lock_guard<std::mutex> g(lock);
  known = 0;
}

}  // namespace boot_start
}  // namespace platform
