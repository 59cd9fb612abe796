// The files beside the program: a link or a pipe planted at one is neither followed nor
// waited on, a route record others could have put or changed is not obeyed, and the log says
// so; in a folder that others may change nothing is read or written.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <platform/boot_start.h>
#include <platform/process_lookup.h>

#include "app/app_context.h"
#include "app/app_log.h"
#include "app/tunnel_controller.h"
#include "app_state_fixture.h"

namespace {

using ::testing::HasSubstr;

// The application's log lines while it lives.
class LogLines {
 public:
  LogLines() {
    setAppLogSink([this](const AppLogLine& line) {
      std::lock_guard<std::mutex> g(lock_);
      lines_.push_back(line.text);
    });
  }
  ~LogLines() { setAppLogSink(AppLogSink()); }
  std::string all() {
    std::lock_guard<std::mutex> g(lock_);
    std::string text;
    for (const std::string& line : lines_) text += line + "\n";
    return text;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

class FilesBesideProgramTest : public AppStateTest {
 protected:
  // A link to a file that holds `bytes`, or a pipe, at `name`; the path of the link's target.
  std::string plant(const std::string& name, bool pipe, const std::string& bytes) {
    const std::string target = dir_ + "/target";
    writeFileBytes(target, bytes);
    const std::string at = dir_ + "/" + name;
    EXPECT_EQ(pipe ? mkfifo(at.c_str(), 0600) : symlink(target.c_str(), at.c_str()), 0);
    return target;
  }
};

TEST_F(FilesBesideProgramTest, ALinkOrAPipeAtTheConfigurationFileIsNeitherFollowedNorWaitedOn) {
  AppContext& ctx = AppContext::getInstance();
  ctx.userInfo.token = "behind the link";
  ctx.saveConfig();
  const std::string saved = readFileBytes(configPath());
  ASSERT_FALSE(saved.empty());
  ASSERT_EQ(unlink(configPath().c_str()), 0);
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "link");
    const std::string target = plant("brimsel.cfg", pipe, saved);
    resetAppContext();
    LogLines log;
    ctx.loadConfig();
    ctx.loadLanguage();
    EXPECT_EQ(ctx.userInfo.token, "") << "nothing read through it";
    EXPECT_THAT(log.all(), HasSubstr(configPath() + " is a link or not a regular file; it is not read"));
    // A save puts a file of its own in its place.
    ctx.userInfo.token = "saved";
    ctx.saveConfig();
    struct stat st;
    ASSERT_EQ(lstat(configPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readFileBytes(target), saved) << "the link's target is untouched";
    ASSERT_EQ(unlink(configPath().c_str()), 0);
  }
}

// The calling thread in a network namespace of its own while the object lives, with a link
// whose host route a route record can name: what start-up removes there is seen, and nothing
// of the machine's is touched.
class RouteNamespace {
 public:
  RouteNamespace() {
    original_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original_ < 0 || unshare(CLONE_NEWNET) != 0) {
      why_ = std::string("no network namespace of its own: ") + strerror(errno);
      return;
    }
    entered_ = true;
    if (std::system("ip link set lo up && ip link add rr0 type veth peer name rr0p && ip link set rr0 up && "
                    "ip link set rr0p up && ip addr add 10.77.0.1/24 dev rr0") != 0) {
      why_ = "the ip tool cannot make a link here";
    }
  }
  ~RouteNamespace() {
    if (entered_) setns(original_, CLONE_NEWNET);
    if (original_ >= 0) close(original_);
  }
  const std::string& why() const { return why_; }

  // A host route through the link, made afresh as the program makes its own (metric 1, static),
  // and as an earlier version's record names it.
  std::string makeRoute() const {
    EXPECT_EQ(std::system("ip route replace 10.77.5.5/32 via 10.77.0.2 dev rr0 metric 1 proto static"), 0);
    return std::to_string(0x0A4D0505u) + " 4294967295 " + std::to_string(0x0A4D0002u) + " " +
           std::to_string(if_nametoindex("rr0")) + "\n";
  }
  static bool routeIsThere() {
    std::unique_ptr<FILE, int (*)(FILE*)> out(popen("ip -4 route show 10.77.5.5/32", "r"), pclose);
    char line[256];
    return out && fgets(line, sizeof line, out.get()) != nullptr;
  }

 private:
  int original_ = -1;
  bool entered_ = false;
  std::string why_;
};

// The route record names routes that start-up deletes as an administrator: it is read only when
// it is a regular file nobody else can have put or changed, with no other name. Anything else is
// set aside with the reason in the log, and the route it names stays; the program's own record
// has its route removed.
TEST_F(FilesBesideProgramTest, OnlyTheProgramsOwnRouteRecordHasItsRoutesRemoved) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user and to change routes";
  const RouteNamespace ns;
  if (!ns.why().empty()) GTEST_SKIP() << ns.why();
  const std::string record = dir_ + "/brimsel.routes";
  enum Kind { kOwn, kOthers, kWritable, kTwoNames, kLink, kPipe };
  struct Case {
    const char* name;
    Kind kind;
    const char* why;  // the reason logged; none: its route is removed
  } cases[] = {
      {"another user's", kOthers, "(it belongs to another user)"},
      {"one others may write", kWritable, "(other users may write to it)"},
      {"one with a second name", kTwoNames, "(it has 2 names)"},
      {"a link", kLink, "(it is a link or not a regular file)"},
      {"a pipe", kPipe, "(it is a link or not a regular file)"},
      {"the program's own", kOwn, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string routes = ns.makeRoute();
    ASSERT_TRUE(RouteNamespace::routeIsThere());
    const std::string elsewhere = dir_ + "/elsewhere";
    unlink(elsewhere.c_str());
    unlink(record.c_str());
    switch (c.kind) {
      case kLink:
      case kPipe:
        plant("brimsel.routes", c.kind == kPipe, routes);
        break;
      default:
        writeFileBytes(record, routes);
        ASSERT_EQ(chmod(record.c_str(), c.kind == kWritable ? 0666 : 0600), 0);
        if (c.kind == kOthers) {
          ASSERT_EQ(chown(record.c_str(), 65534, 65534), 0);
        }
        if (c.kind == kTwoNames) {
          ASSERT_EQ(link(record.c_str(), elsewhere.c_str()), 0);
        }
    }
    LogLines log;
    TunnelController::getInstance().removeLeftRoutes();
    if (c.why == nullptr) {
      EXPECT_FALSE(RouteNamespace::routeIsThere()) << "the recorded route is removed";
      EXPECT_THAT(log.all(), HasSubstr("removed 1 route(s) left by an earlier run"));
      EXPECT_THAT(log.all(), ::testing::Not(HasSubstr("is not read")));
      continue;
    }
    EXPECT_TRUE(RouteNamespace::routeIsThere()) << "nothing it names is removed";
    EXPECT_THAT(log.all(), HasSubstr("brimsel.routes is not read " + std::string(c.why) +
                                     "; no route it names is removed"));
    if (c.kind == kLink) {
      EXPECT_EQ(readFileBytes(dir_ + "/target"), routes) << "the link's target is untouched";
    }
    if (c.kind == kTwoNames) {
      EXPECT_EQ(readFileBytes(elsewhere), routes) << "the other name is untouched";
    }
  }
}

// The creation time of process `id` as the route record gives it (a FILETIME in one number).
std::string startOf(DWORD id) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  EXPECT_NE(process, nullptr);
  FILETIME created{}, exited, kernel, user;
  EXPECT_TRUE(GetProcessTimes(process, &created, &exited, &kernel, &user));
  CloseHandle(process);
  return std::to_string((static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
}

// A writer line: this version's words ("writer") or the previous version's ("process").
std::string writerLine(const char* word, uint64_t id, uint64_t start) {
  return std::string(word) + " " + std::to_string(id) + " " + std::to_string(start) + "\n";
}

constexpr uint64_t kSecond = 10000000ull;  // in FILETIME units

class RouteRecordTest : public FilesBesideProgramTest {
 protected:
  // A documentation address: no such route exists, whatever would read it.
  static constexpr char kRoute[] = "3405803853 4294967295 3405803777 999999\n";

  // Writes a record under `writer` and starts: its routes are left alone or removed.
  void expectStart(const std::string& writer, bool leftAlone) {
    const std::string record = dir_ + "/brimsel.routes";
    writeFileBytes(record, writer + kRoute);
    LogLines log;
    TunnelController::getInstance().removeLeftRoutes();
    struct stat st;
    if (leftAlone) {
      EXPECT_EQ(readFileBytes(record), writer + kRoute) << "the record stays as it was";
      EXPECT_THAT(log.all(), HasSubstr("process " + std::to_string(GetCurrentProcessId()) +
                                       ", which still runs; they are left alone"));
    } else {
      EXPECT_NE(lstat(record.c_str(), &st), 0) << "its routes are gone, and the record with them";
      EXPECT_THAT(log.all(), ::testing::Not(HasSubstr("left alone")));
    }
  }
};

// A child process that runs until it is ended, at the latest when the object goes.
class RunningChild {
 public:
  RunningChild() {
    int held[2];
    EXPECT_EQ(pipe(held), 0);
    pid_ = fork();
    if (pid_ == 0) {
      char c;
      close(held[1]);
      _exit(static_cast<int>(read(held[0], &c, 1)));
    }
    EXPECT_GT(pid_, 0);
    close(held[0]);
    tell_ = held[1];
  }
  ~RunningChild() { end(); }
  DWORD id() const { return static_cast<DWORD>(pid_); }
  void end() {
    if (tell_ < 0) return;
    close(tell_);
    tell_ = -1;
    EXPECT_EQ(waitpid(pid_, nullptr, 0), pid_);
  }

 private:
  pid_t pid_ = -1;
  int tell_ = -1;
};

// A process that has ended once its start was known; its id and start.
std::pair<DWORD, uint64_t> endedProcess() {
  RunningChild child;
  const uint64_t start = std::stoull(startOf(child.id()));
  child.end();
  return {child.id(), start};
}

// A thread of this process, with its id, while the object lives.
class OtherThread {
 public:
  OtherThread() {
    std::promise<DWORD> id;
    thread_ = std::thread([this, &id] {
      id.set_value(static_cast<DWORD>(syscall(SYS_gettid)));
      done_.get_future().wait();
    });
    id_ = id.get_future().get();
  }
  ~OtherThread() {
    done_.set_value();
    thread_.join();
  }
  DWORD id() const { return id_; }

 private:
  std::promise<void> done_;
  std::thread thread_;
  DWORD id_ = 0;
};

// A start removes the recorded routes only when the process that wrote the record is gone or
// its id is now another's: a copy still running keeps its routes and its record. The writer is
// named exactly by its creation time; the previous version's line, whose start followed the
// clock, is still understood.
TEST_F(RouteRecordTest, TheRecordedRoutesOfAProcessStillRunningAreLeftAlone) {
  const DWORD self = GetCurrentProcessId();
  const uint64_t selfStart = std::stoull(startOf(self));
  const std::pair<DWORD, uint64_t> ended = endedProcess();
  const OtherThread thread;
  const uint64_t hourEarlier = selfStart - 3600 * kSecond;
  struct Case {
    const char* name;
    std::string writer;  // the record's first line; none for an earlier version's record
    bool leftAlone;
  } cases[] = {
      {"an earlier version's record, which names no process", "", false},
      {"this process, which runs", writerLine("writer", self, selfStart), true},
      {"a process that has ended", writerLine("writer", ended.first, ended.second), false},
      {"a process whose id another has now", writerLine("writer", self, hourEarlier), false},
      {"a process whose id another took a second later", writerLine("writer", self, selfStart - kSecond), false},
      {"the id of a thread, not a process", writerLine("writer", thread.id(), hourEarlier), false},
      {"the id of a thread, started with the process", writerLine("writer", thread.id(), selfStart), false},
      {"a line that names no process", "writer none\n", false},
      {"a line with more than a process", writerLine("writer", self, selfStart).insert(7, "1 "), false},
      {"the previous version's line: this process", writerLine("process", self, selfStart), true},
      {"the previous version's line: this process, its start 30 s off", writerLine("process", self, selfStart + 30 * kSecond),
       true},
      {"the previous version's line: a process that has ended", writerLine("process", ended.first, ended.second), false},
      {"the previous version's line: an id another has now", writerLine("process", self, hourEarlier), false},
      {"the previous version's line: a thread's id", writerLine("process", thread.id(), hourEarlier), false},
      {"the previous version's line: no process", "process none\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectStart(c.writer, c.leftAlone);
  }
}

// A copy that the single-instance check missed never writes over, nor removes, the record of
// another copy that still runs; a record of its own, or of a writer gone, it does.
TEST_F(RouteRecordTest, ACopyLeavesTheRecordOfAnotherThatStillRuns) {
  const std::string record = dir_ + "/brimsel.routes";
  RunningChild running;
  const DWORD other = running.id();
  const std::pair<DWORD, uint64_t> ended = endedProcess();
  const DWORD self = GetCurrentProcessId();
  struct Case {
    const char* name;
    std::string writer;
    bool kept;
  } cases[] = {
      {"another copy, which runs", writerLine("writer", other, std::stoull(startOf(other))), true},
      {"another copy of the previous version, which runs", writerLine("process", other, std::stoull(startOf(other))),
       true},
      {"this process", writerLine("writer", self, std::stoull(startOf(self))), false},
      {"a copy that has ended", writerLine("writer", ended.first, ended.second), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileBytes(record, c.writer + kRoute);
    LogLines log;
    // This copy's connection ends with no routes of its own left to record.
    TunnelController::getInstance().teardown();
    struct stat st;
    if (c.kept) {
      EXPECT_EQ(readFileBytes(record), c.writer + kRoute);
      EXPECT_THAT(log.all(), HasSubstr("the route record is that of process " + std::to_string(other) +
                                       ", which still runs; this copy's routes are not recorded"));
    } else {
      EXPECT_NE(lstat(record.c_str(), &st), 0) << "the record goes with this copy's last route";
    }
  }
}

// The writer is asked the same when no process descriptor can be had (it is then found through
// the system's process list), and after the clock was set: its creation time does not follow
// the clock.
TEST_F(RouteRecordTest, TheWriterIsKnownWithoutADescriptorAndAfterTheClockIsSet) {
  const DWORD self = GetCurrentProcessId();
  const uint64_t selfStart = std::stoull(startOf(self));
  const std::pair<DWORD, uint64_t> ended = endedProcess();
  const OtherThread thread;
  const std::string own = writerLine("writer", self, selfStart);
  {
    SCOPED_TRACE("no process descriptor can be had");
    platform::process_lookup::setDescriptorOpening([](pid_t) {
      errno = EPERM;
      return -1;
    });
    expectStart(own, true);
    expectStart(writerLine("writer", ended.first, ended.second), false);
    expectStart(writerLine("writer", thread.id(), selfStart - 3600 * kSecond), false);
    platform::process_lookup::setDescriptorOpening(nullptr);
  }
  for (const int64_t set : {7200, -7200}) {
    SCOPED_TRACE(set > 0 ? "the clock set two hours on" : "the clock set two hours back");
    // As a start after the clock was set would reckon the boot's start from it.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t seconds = ((static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) -
                              116444736000000000ull) / kSecond - GetTickCount64() / 1000;
    platform::boot_start::setClockReading([=] { return seconds + set; });
    platform::boot_start::forget();
    expectStart(own, true);
    expectStart(writerLine("writer", self, selfStart + set * static_cast<int64_t>(kSecond)), false);
    platform::boot_start::setClockReading(nullptr);
    platform::boot_start::forget();
  }
}

TEST_F(FilesBesideProgramTest, AFolderOthersMayChangeGetsNothingWritten) {
  struct Case {
    const char* name;
    mode_t mode;
    bool writable;
  } cases[] = {{"private", 0700, true}, {"readable", 0755, true}, {"group", 0770, false},
               {"everyone", 0777, false}, {"sticky", 01777, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir_ + "/" + c.name;
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    setExeDirectoryOverride(std::wstring(folder.begin(), folder.end()));
    LogLines log;
    EXPECT_EQ(programFolderIsOwn(), c.writable);
    EXPECT_EQ(programFolderIsOwn(), c.writable) << "asked again";
    const std::string record = folder + "/brimsel.routes";
    writeFileBytes(record, "3405803853 4294967295 3405803777 999999\n");
    AppContext& ctx = AppContext::getInstance();
    ctx.userInfo.token = "t";
    ctx.saveConfig();
    TunnelController::getInstance().removeLeftRoutes();
    struct stat st;
    EXPECT_EQ(lstat((folder + "/brimsel.cfg").c_str(), &st) == 0, c.writable);
    EXPECT_EQ(lstat(record.c_str(), &st) == 0, !c.writable) << "the record is neither read nor removed";
    const std::string told = log.all();
    if (c.writable) {
      EXPECT_THAT(told, ::testing::Not(HasSubstr("is not its own")));
    } else {
      EXPECT_THAT(told, HasSubstr("the program's folder " + folder +
                                  " is not its own (other users may add or replace files in it): nothing there is "
                                  "read or written"));
      EXPECT_EQ(told.find("is not its own"), told.rfind("is not its own")) << "checked once";
    }
  }
  if (geteuid() == 0) {
    const std::string folder = dir_ + "/theirs";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    setExeDirectoryOverride(std::wstring(folder.begin(), folder.end()));
    LogLines log;
    EXPECT_FALSE(programFolderIsOwn());
    EXPECT_THAT(log.all(), HasSubstr("(it belongs to another user)"));
  }
}

// A configuration file from another user's signed-in run, put into a folder that others may
// change, steers nothing: no account is signed in, and neither its servers, its language nor
// the address cache beside it are taken. The same file in a folder of the program's own is read.
TEST_F(FilesBesideProgramTest, AnotherUsersConfigurationInAFolderOthersMayChangeSignsNobodyIn) {
  AppContext& ctx = AppContext::getInstance();
  ctx.userInfo.uid = 4242;
  ctx.userInfo.token = "their token";
  ctx.userInfo.expire = 0;
  ctx.clusterRegion.default_ = "us.theirs";
  ctx.clusterRegion.clusterList = {{"us.theirs", "theirs"}};
  ctx.clusterRegion.clusterMap["us.theirs"] = {"udp://198.51.100.7:443"};
  ctx.networkProtocol = 1;
  ctx.setLanguage(L"de_DE");
  ctx.saveConfig();
  const std::string theirs = readFileBytes(configPath());
  ASSERT_FALSE(theirs.empty());

  struct Case {
    const char* name;
    mode_t mode;
    bool read;
  } cases[] = {{"own", 0755, true}, {"everyone", 0777, false}, {"group", 0770, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir_ + "/" + c.name;
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    writeFileBytes(folder + "/brimsel.cfg", theirs);
    writeFileBytes(folder + "/dns.cfg", "their address cache");
    if (!c.read && geteuid() == 0) {
      ASSERT_EQ(chown((folder + "/brimsel.cfg").c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    setExeDirectoryOverride(std::wstring(folder.begin(), folder.end()));
    resetAppContext();
    ctx.setLanguage(L"");
    LogLines log;
    // As the start reads it: the language first, then the whole state.
    ctx.loadLanguage();
    ctx.loadConfig();
    if (c.read) {
      EXPECT_EQ(ctx.userInfo.token, "their token") << "the control: the file itself is readable";
      EXPECT_EQ(addressCacheFolder(), std::wstring(folder.begin(), folder.end()));
      continue;
    }
    EXPECT_EQ(ctx.userInfo.token, "") << "nobody is signed in";
    EXPECT_EQ(ctx.userInfo.uid, 0u);
    EXPECT_TRUE(ctx.clusterRegion.clusterMap.empty()) << "no server list of theirs";
    EXPECT_EQ(ctx.clusterRegion.default_, "");
    EXPECT_EQ(ctx.networkProtocol, 0);
    EXPECT_EQ(ctx.getLanguage(), L"") << "the system's language, not theirs";
    EXPECT_EQ(addressCacheFolder(), L"") << "the address cache is not read from there either";
    EXPECT_THAT(log.all(), HasSubstr("nothing there is read or written"));
    EXPECT_EQ(readFileBytes(folder + "/brimsel.cfg"), theirs) << "and their file is left as it was";
  }
}

}  // namespace
