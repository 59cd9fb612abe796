// Folders for the whole-program tests: a program copied far down a long path, started by its
// descriptor from a folder of the test's choosing, and what a folder holds afterwards.
#pragma once

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace program_folders {

namespace fs = std::filesystem;

// Makes folders one below the other under `top` until their path is at least `length` long, each
// through a descriptor of the one above, so that no path the system is given is longer than one
// name; the deepest one's descriptor, and its path in `path`.
inline int makeDeepFolder(const fs::path& top, size_t length, std::string* path) {
  int fd = open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  *path = top.string();
  for (int level = 0; fd >= 0 && path->size() < length; ++level) {
    const std::string name = "folder-" + std::to_string(level) + std::string(60, 'x');
    const int below = mkdirat(fd, name.c_str(), 0755) == 0 ? openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
    close(fd);
    fd = below;
    *path += "/" + name;
  }
  return fd;
}

inline bool copyInto(int folder, const char* from, const char* name) {
  const int in = open(from, O_RDONLY | O_CLOEXEC);
  const int folderFd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int out = folderFd < 0 ? -1 : openat(folderFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
  struct stat st;
  bool copied = in >= 0 && out >= 0 && fstat(in, &st) == 0;
  for (off_t offset = 0; copied && offset < st.st_size;) {
    copied = sendfile(out, in, &offset, static_cast<size_t>(st.st_size - offset)) > 0;
  }
  for (const int fd : {in, folderFd, out}) {
    if (fd >= 0) close(fd);
  }
  return copied;
}

// Starts "harlune" of `folder` (a descriptor) with `start` as its current folder, as a user
// starts it (no display, the C locale) and its output in `log`; its pid, or -1.
inline pid_t startFrom(int folder, const fs::path& start, const fs::path& log) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (name != "DISPLAY" && name != "LC_ALL" && name != "LC_MESSAGES" && name != "LANGUAGE" && name != "LANG") {
      environment.push_back(text);
    }
  }
  environment.push_back("LANG=C");
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  char program[] = "harlune";
  char* argv[] = {program, nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(start.c_str()) != 0) _exit(126);
    syscall(SYS_execveat, folder, program, argv, envp.data(), 0);
    _exit(127);
  }
  return pid;
}

inline std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace program_folders
