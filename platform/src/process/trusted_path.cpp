/*
 * Walks an absolute path one name at a time with lstat, keeping the names still to visit in one
 * queue and the link-free folder reached so far in a list. A link's target is split and put at the
 * front of the queue, so its parts are judged like those of the original path. The walk stops at
 * the first fault, and the result is written only when a regular file ends it.
 */
#include "trusted_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/program_file.h"

namespace platform {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

// Empty parts are dropped, so "/usr//bin/" gives "usr" and "bin".
std::deque<std::string> split(const std::string& path) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string join(const std::vector<std::string>& steps) {
  std::string path;
  for (const std::string& s : steps) path += "/" + s;
  return path.empty() ? "/" : path;
}

// The owner alone decides for what others cannot change anyway: a link's own mode means nothing,
// and a sticky folder's entries are their owners'.
std::string ownerOnlyFault(struct stat st, const std::string& what) {
  // The stat is a copy, so the caller's mode bits stay whole.
  st.st_mode &= ~(S_IWGRP | S_IWOTH);
  return ownerFault(st, what.c_str());
}

}  // namespace

bool followTrusted(const std::string& path, std::string* resolved, std::string* fault) {
  fault->clear();
  if (path.empty() || path[0] != '/') {
    *fault = path + " is not an absolute path";
    return false;
  }
  struct stat st;
  // The root is judged here because the loop examines only names it has appended.
  if (lstat("/", &st) != 0) {
    *fault = std::string("/ cannot be examined: ") + strerror(errno);
    return false;
  }
  *fault = (st.st_mode & S_ISVTX) ? ownerOnlyFault(st, "/") : ownerFault(st, "/");
  if (!fault->empty()) return false;

  std::vector<std::string> at;  // the folder reached, free of links; each step already judged
  std::deque<std::string> left = split(path);
  int links = 0;
  while (!left.empty()) {
    const std::string name = left.front();
    left.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      // The list holds no links, so dropping its last name is the true parent. At the root ".."
      // stays there.
      if (!at.empty()) at.pop_back();
      continue;
    }
    at.push_back(name);
    const std::string step = join(at);
    if (lstat(step.c_str(), &st) != 0) {
      // A path that does not exist is no fault: false with an empty text.
      if (errno != ENOENT && errno != ENOTDIR) *fault = step + " cannot be examined: " + strerror(errno);
      return false;
    }
    if (S_ISLNK(st.st_mode)) {
      *fault = ownerOnlyFault(st, step);
      if (!fault->empty()) return false;
      // Counted over the whole walk, which also ends a loop of links; the 41st link is refused.
      if (++links > kMaxLinks) {
        *fault = path + " goes through too many links";
        return false;
      }
      // Some links report size 0, hence the 255. The extra byte shows truncation: a target that
      // fills the buffer may have been cut and is refused.
      std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
      const ssize_t n = readlink(step.c_str(), target.data(), target.size());
      if (n < 0 || static_cast<size_t>(n) >= target.size()) {
        *fault = step + " cannot be read as a link";
        return false;
      }
      std::deque<std::string> rest = split(std::string(target.data(), static_cast<size_t>(n)));
      // A relative target starts in the folder that holds the link. With /bin linking to usr/bin,
      // /bin/sh leaves the list empty and the queue as usr, bin, sh.
      at.pop_back();
      if (target[0] == '/') at.clear();
      left.insert(left.begin(), rest.begin(), rest.end());
      continue;
    }
    const bool last = left.empty();
    if (!last) {
      // A file in the middle of a path means nothing can lie below it, so the fault stays empty.
      if (!S_ISDIR(st.st_mode)) return false;
      *fault = (st.st_mode & S_ISVTX) ? ownerOnlyFault(st, step) : ownerFault(st, step.c_str());
      if (!fault->empty()) return false;
      continue;
    }
    *fault = ownerFault(st, step.c_str());
    if (fault->empty() && !S_ISREG(st.st_mode)) *fault = step + " is not a regular file";
    if (!fault->empty()) return false;
    *resolved = step;
    return true;
  }
  *fault = path + " names a folder";
  return false;
}

}  // namespace platform
