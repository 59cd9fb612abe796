/*
 * Lets session tests wait on events and on a clock they move, and check that threads and
 * descriptors are given back. The callback records completions under one mutex and wakes waiters,
 * while the counts come from the process's own entries under /proc/self. For leak checks a test
 * takes threadIds() first, runs its sessions, then passes that set to waitThreadsEnded.
 */
#include "session_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <random>
#include <thread>

#include "kivnet/resend_packet_session_mgr.h"

namespace kivtest {

void RecordingCallback::onResponse(const std::string& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the first completion of either kind stores its details and time; later ones just raise a
  // counter, so a test can detect a call completed twice.
  if (responses_ + failures_ == 0) {
    reply_ = reply;
    doneAt_ = Clock::now();
  }
  ++responses_;
  done_.notify_all();
}

void RecordingCallback::onFailure(int code, const std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (responses_ + failures_ == 0) {
    code_ = code;
    reason_ = reason;
    doneAt_ = Clock::now();
  }
  ++failures_;
  done_.notify_all();
}

bool RecordingCallback::waitDone(long long ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return done_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return responses_ + failures_ > 0; });
}

int RecordingCallback::responses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return responses_;
}

int RecordingCallback::failures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failures_;
}

std::string RecordingCallback::reply() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reply_;
}

int RecordingCallback::code() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return code_;
}

std::string RecordingCallback::reason() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reason_;
}

Clock::time_point RecordingCallback::doneAt() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return doneAt_;
}

bool popNotify(kiv::BlockingQueue<kiv::udpcomm::SessionNotify>& queue, kiv::udpcomm::SessionNotify& out, long long ms) {
  // ms must not be negative: -1 would turn into 4294967295, the Windows value for an endless wait.
  return queue.pop(out, DWORD(ms));
}

namespace {

int entriesIn(const char* path) {
  DIR* dir = opendir(path);
  if (dir == nullptr) return -1;
  int n = 0;
  while (dirent* entry = readdir(dir)) {
    // Leaves out "." and "..", which readdir also returns; the other names are one per thread or
    // descriptor. A directory that cannot be opened gives -1, not 0.
    if (entry->d_name[0] != '.') ++n;
  }
  closedir(dir);
  return n;
}

}  // namespace

int threadCount() { return entriesIn("/proc/self/task"); }

std::set<int> threadIds() {
  std::set<int> ids;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return ids;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ids.insert(std::atoi(entry->d_name));
  }
  closedir(dir);
  return ids;
}

namespace {

// Not in every libc's headers yet: a pidfd of one thread, readable once that thread has exited.
constexpr unsigned kPidfdThread = O_EXCL;

// True once thread `id` has exited (at once when it has already), false when `ms` ran out.
bool waitThreadExit(int id, long long ms) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, id, kPidfdThread));
  // ESRCH means the thread is already gone, which counts as ended; any other error gives false.
  if (fd < 0) return errno == ESRCH;
  pollfd exited{fd, POLLIN, 0};
  int ready = poll(&exited, 1, static_cast<int>(ms));
  close(fd);
  // poll gives 0 on time-out and -1 on error, and both count as not ended.
  return ready == 1;
}

}  // namespace

bool waitThreadsEnded(const std::set<int>& kept, long long ms) {
  auto start = Clock::now();
  // Works on a snapshot, so threads started later are not waited for. The calling thread must be
  // in kept, or the wait runs out on itself.
  for (int id : threadIds()) {
    if (kept.count(id) != 0) continue;
    // One deadline covers all threads: of 100 ms, a first wait of 30 leaves 70 for the next. At 0
    // the poll still notices a thread that has already exited.
    if (!waitThreadExit(id, std::max(0LL, ms - msSince(start)))) return false;
  }
  return true;
}

// The directory stream itself holds one descriptor while it is read.
int openDescriptorCount() { return entriesIn("/proc/self/fd") - 1; }

void startWinsock() {
  // A static local is initialised once even when several threads call this, so WSAStartup runs a
  // single time.
  static bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

kiv::udpcomm::UdpSessionConfig testSessionConfig() {
  kiv::udpcomm::UdpSessionConfig config;
  config.deviceKey = "test-device";
  config.mode = 22;
  config.networkType = 3;
  return config;
}

kiv::udpcomm::UdpSessionConfig testSessionConfig(const VirtualClock& clock) {
  kiv::udpcomm::UdpSessionConfig config = testSessionConfig();
  config.clock = clock.function();
  return config;
}

uint64_t runResendPasses(kiv::udpcomm::UdpClientSession& session, VirtualClock& clock, uint64_t totalMs,
                         uint64_t stepMs, const std::function<bool()>& stop) {
  uint64_t moved = 0;
  while (moved < totalMs) {
    // Time moves before each pass, in whole steps: a total of 250 with steps of 100 moves 300.
    // stepMs must be above 0, or only stop could end the loop.
    clock.advance(stepMs);
    moved += stepMs;
    session.reSendOutPacktes(clock.now(), kiv::udpcomm::kResendPassBudget);
    if (stop && stop()) break;
  }
  return moved;
}

std::string randomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  // Uses the low 8 bits of each mt19937 output, so equal seeds give equal bytes.
  for (char& c : bytes) c = char(random() & 0xFF);
  return bytes;
}

}  // namespace kivtest
