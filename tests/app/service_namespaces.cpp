#include "service_namespaces.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace apptest {

std::string run(const std::string& command, int* exitCode) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    if (exitCode != nullptr) *exitCode = -1;
    return output;
  }
  char chunk[1024];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
  const int status = pclose(pipe);
  if (exitCode != nullptr) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

std::string networkState() {
  return run("ip -4 route show table all; echo --; ip -6 route show table all; echo --; ip rule show; echo --; "
             "ip -o addr show; echo --; "
             // The filtering layer keeps its sublayer, an empty table, for the next connection:
             // only chains and rules count.
             "nft list ruleset | grep -vE '^table |^}$|^[[:space:]]*comment '");
}

namespace {

int entries(const char* directory) {
  int count = 0;
  DIR* dir = opendir(directory);
  if (dir == nullptr) return -1;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

}  // namespace

int threadCount() { return entries("/proc/self/task"); }

std::multiset<std::string> openDescriptors() {
  std::multiset<std::string> targets;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return targets;
  const int own = dirfd(dir);
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
    char target[512];
    const ssize_t n = readlinkat(own, entry->d_name, target, sizeof target - 1);
    if (n > 0) targets.insert(std::string(target, static_cast<size_t>(n)));
  }
  closedir(dir);
  return targets;
}

std::set<std::string> netlinkSocketInodes() {
  std::set<std::string> inodes;
  std::ifstream in("/proc/net/netlink");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string field;
    std::vector<std::string> all;
    while (fields >> field) all.push_back(field);
    if (!all.empty()) inodes.insert("socket:[" + all.back() + "]");
  }
  return inodes;
}

std::string ServiceNamespaces::inService(const std::string& command) const {
  return "ip netns exec " + name_ + "-s " + command;
}

bool ServiceNamespaces::up(std::string* reason) {
  if (geteuid() != 0) {
    *reason = "network namespaces need root";
    return false;
  }
  if (access("/dev/net/tun", R_OK | W_OK) != 0) {
    *reason = "this machine has no /dev/net/tun";
    return false;
  }
  for (const char* tool : {"ip", "nft", "ping", "nc", "dig"}) {
    if (system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) {
      *reason = std::string("the tool ") + tool + " is not installed (scripts/setup installs it)";
      return false;
    }
  }
  static int serial = 0;
  name_ = "hla" + std::to_string(getpid()) + "x" + std::to_string(serial++);
  char pattern[] = "/tmp/harlune-appns-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    *reason = "no scratch directory";
    return false;
  }
  scratch_ = pattern;
  int code = 0;
  const std::string made = run(std::string(HARLUNE_SOURCE_DIR "/scripts/app_netns up ") + name_, &code);
  if (code != 0) {
    *reason = "this machine cannot make the test namespaces: " + made;
    return false;
  }
  made_ = true;
  if (!startService(reason)) return false;

  // Addresses still in duplicate detection would change under the test's feet.
  for (int i = 0; i < 100 && !run("ip netns exec " + name_ + "-c ip -6 addr show tentative").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

  original_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  const int client = open(("/var/run/netns/" + name_ + "-c").c_str(), O_RDONLY | O_CLOEXEC);
  if (client < 0 || setns(client, CLONE_NEWNET) != 0) {
    if (client >= 0) close(client);
    *reason = "cannot enter the client namespace";
    return false;
  }
  close(client);
  return true;
}

bool ServiceNamespaces::startService(std::string* reason) {
  // Each start has its own files: the counters of a killed run stay readable.
  const std::string run = std::to_string(starts_++);
  const std::string ready = scratch_ + "/service" + run + ".ready";
  const std::string out = scratch_ + "/service" + run + ".out";
  outFile_ = out;
  const std::string command = std::string("exec " HARLUNE_SOURCE_DIR "/scripts/app_netns service ") + name_ + " " +
                              HARLUNE_TUNNEL_SERVICE + " " + ready + " >" + out + " 2>&1";
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  // A service started while the client is connected must not hold the client's descriptors
  // (the DNS block's netlink socket keeps the block alive while any holder lives).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const int spawned = posix_spawn(&service_, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    service_ = -1;
    *reason = "cannot start the service";
    return false;
  }
  for (int i = 0; i < 200 && access(ready.c_str(), F_OK) != 0; ++i) {
    if (waitpid(service_, nullptr, WNOHANG) == service_) {
      service_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (access(ready.c_str(), F_OK) != 0) {
    std::ifstream printed(out);
    *reason = "the service did not start: " + std::string(std::istreambuf_iterator<char>(printed), {});
    return false;
  }
  return true;
}

void ServiceNamespaces::killService() {
  if (service_ <= 0) return;
  kill(service_, SIGKILL);
  waitpid(service_, nullptr, 0);
  service_ = -1;
}

void ServiceNamespaces::down() {
  if (original_ >= 0) {
    setns(original_, CLONE_NEWNET);
    close(original_);
    original_ = -1;
  }
  if (service_ > 0) {
    kill(service_, SIGTERM);
    int status = 0;
    waitpid(service_, &status, 0);
    service_ = -1;
    std::ifstream out(outFile_);
    output_.assign(std::istreambuf_iterator<char>(out), {});
  }
  if (made_) {
    run(std::string(HARLUNE_SOURCE_DIR "/scripts/app_netns down ") + name_);
    made_ = false;
  }
  if (!scratch_.empty()) {
    run("rm -rf " + scratch_);
    scratch_.clear();
  }
}

}  // namespace apptest
