// The files beside the program: a link or a pipe planted at one is neither followed nor
// waited on, and the log says so; in a folder that others may change nothing is read or written.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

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

// The route record names routes that start-up deletes: only a regular file is trusted.
TEST_F(FilesBesideProgramTest, ALinkOrAPipeAtTheRouteRecordIsNotTrusted) {
  const std::string record = dir_ + "/brimsel.routes";
  // A documentation address: no such route exists, whatever would read it.
  const std::string routes = "3405803853 4294967295 3405803777 999999\n";
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "link");
    const std::string target = plant("brimsel.routes", pipe, routes);
    LogLines log;
    TunnelController::getInstance().removeLeftRoutes();
    EXPECT_THAT(log.all(), HasSubstr("brimsel.routes is a link or not a regular file; it is not read"));
    EXPECT_EQ(readFileBytes(target), routes) << "the link's target is untouched";
    struct stat st;
    EXPECT_NE(lstat(record.c_str(), &st), 0) << "what was planted is gone, not what it points at";
  }
}

// The start time of process `id` as the route record gives it (a FILETIME in one number).
std::string startOf(DWORD id) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  EXPECT_NE(process, nullptr);
  FILETIME created{}, exited, kernel, user;
  EXPECT_TRUE(GetProcessTimes(process, &created, &exited, &kernel, &user));
  CloseHandle(process);
  return std::to_string((static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
}

// A start removes the recorded routes only when the process that wrote the record is gone: a
// copy still running keeps its routes and its record.
TEST_F(FilesBesideProgramTest, TheRecordedRoutesOfAProcessStillRunningAreLeftAlone) {
  const std::string record = dir_ + "/brimsel.routes";
  // A documentation address: no such route exists, whatever would read it.
  const std::string route = "3405803853 4294967295 3405803777 999999\n";
  const DWORD self = GetCurrentProcessId();
  // A process that ends once its start is known.
  int held[2];
  ASSERT_EQ(pipe(held), 0);
  const pid_t child = fork();
  if (child == 0) {
    char c;
    close(held[1]);
    _exit(static_cast<int>(read(held[0], &c, 1)));
  }
  ASSERT_GT(child, 0);
  close(held[0]);
  const std::string childStart = startOf(static_cast<DWORD>(child));
  close(held[1]);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const uint64_t hourEarlier = std::stoull(startOf(self)) - 3600ull * 10000000ull;
  struct Case {
    const char* name;
    std::string writer;  // the record's first line; none for an earlier version's record
    bool leftAlone;
  } cases[] = {
      {"an earlier version's record, which names no process", "", false},
      {"this process, which runs", "process " + std::to_string(self) + " " + startOf(self) + "\n", true},
      {"a process that has ended", "process " + std::to_string(child) + " " + childStart + "\n", false},
      {"a process whose id another has now", "process " + std::to_string(self) + " " + std::to_string(hourEarlier) + "\n",
       false},
      {"a line that names no process", "process none\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileBytes(record, c.writer + route);
    LogLines log;
    TunnelController::getInstance().removeLeftRoutes();
    struct stat st;
    if (c.leftAlone) {
      EXPECT_EQ(readFileBytes(record), c.writer + route) << "the record stays as it was";
      EXPECT_THAT(log.all(), HasSubstr("process " + std::to_string(self) + ", which still runs; they are left alone"));
    } else {
      EXPECT_NE(lstat(record.c_str(), &st), 0) << "its routes are gone, and the record with them";
      EXPECT_THAT(log.all(), ::testing::Not(HasSubstr("left alone")));
    }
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
