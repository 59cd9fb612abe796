// Where a user's named objects go: a folder in a home of the user's own that nobody else may
// write to, else none; judged on what was opened, and found from the user id, not the
// environment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "user_object_directory.h"

namespace {

constexpr uid_t kOther = 65534;

// A scratch tree: <base>/home (the home), <base>/elsewhere.
class UserObjectDirectoryTest : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another user";
    char pattern[] = "/tmp/harlune-objdir-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    for (const char* folder : {"/home", "/elsewhere"}) ASSERT_EQ(mkdir((base_ + folder).c_str(), 0755), 0);
  }
  void TearDown() override {
    if (!base_.empty()) std::filesystem::remove_all(base_);
  }

  static uid_t uid() { return geteuid(); }

  std::string base_;
};

TEST_F(UserObjectDirectoryTest, AFolderOfTheUsersOwnInTheHomeMadeOrMadePrivate) {
  enum Before { kMissing, kOwn0700, kOwn0755, kOfOther, kLink, kFile };
  struct Case {
    const char* name;
    Before before;
    const char* why;  // part of why none can be had; none when the folder is had
  } cases[] = {
      {"no folder yet", kMissing, nullptr},
      {"the user's own folder", kOwn0700, nullptr},
      {"the user's own folder made 0755 before", kOwn0755, nullptr},
      {"a folder of another user", kOfOther, ": a folder of user 65534"},
      {"a link to a folder of the user's own", kLink, ": a link of user"},
      {"a file", kFile, ": a file of user"},
  };
  const std::string at = base_ + "/home/.harlune-objects";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(at);
    std::filesystem::remove_all(base_ + "/elsewhere/own");
    switch (c.before) {
      case kMissing:
        break;
      case kOwn0700:
      case kOwn0755:
      case kOfOther:
        ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
        if (c.before == kOwn0755) {
          ASSERT_EQ(chmod(at.c_str(), 0755), 0);
        }
        if (c.before == kOfOther) {
          ASSERT_EQ(chown(at.c_str(), kOther, kOther), 0);
        }
        break;
      case kLink:
        ASSERT_EQ(mkdir((base_ + "/elsewhere/own").c_str(), 0700), 0);
        ASSERT_EQ(symlink((base_ + "/elsewhere/own").c_str(), at.c_str()), 0);
        break;
      case kFile:
        ASSERT_EQ(close(creat(at.c_str(), 0600)), 0);
        break;
    }

    const platform::UserObjectDirectory folder = platform::openUserObjectDirectory(uid(), base_ + "/home");
    if (c.why != nullptr) {
      EXPECT_FALSE(folder.fd);
      EXPECT_EQ(folder.path, "");
      EXPECT_EQ(folder.why.rfind(at + c.why, 0), 0u) << folder.why;
      continue;
    }
    ASSERT_TRUE(folder.fd) << folder.why;
    EXPECT_EQ(folder.path, at);
    struct stat opened, named;
    ASSERT_EQ(fstat(folder.fd.get(), &opened), 0);
    ASSERT_EQ(lstat(at.c_str(), &named), 0);
    EXPECT_TRUE(S_ISDIR(named.st_mode));
    EXPECT_EQ(opened.st_ino, named.st_ino) << "the folder opened is the one at its path";
    EXPECT_EQ(opened.st_uid, uid());
    EXPECT_EQ(opened.st_mode & 07777, 0700u);
    EXPECT_EQ(folder.why, "");
  }
}

TEST_F(UserObjectDirectoryTest, NoneWhereTheHomeIsNotTheUsersOwnAlone) {
  struct Case {
    const char* name;
    const char* home;  // relative to the scratch tree; "" for none
    mode_t mode;
    uid_t owner;
    const char* why;
  } cases[] = {
      {"a home of another user", "/home", 0755, kOther, "home {home}: a folder of user 65534"},
      {"a home others may write to", "/home", 0777, 0, "home {home}: mode 0777: others may write to it"},
      {"a home its group may write to", "/home", 0775, 0, "home {home}: mode 0775: others may write to it"},
      {"a missing home", "/nowhere", 0, 0, "home {home}: cannot be opened: No such file or directory"},
      {"no home", "", 0, 0, "home: the password database names none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string home = *c.home ? base_ + c.home : "";
    if (c.mode != 0) {
      ASSERT_EQ(chmod(home.c_str(), c.mode), 0);
      ASSERT_EQ(chown(home.c_str(), c.owner == 0 ? uid() : c.owner, 0), 0);
    }
    const platform::UserObjectDirectory folder = platform::openUserObjectDirectory(uid(), home);
    EXPECT_FALSE(folder.fd);
    std::string why = c.why;
    const size_t mark = why.find("{home}");
    if (mark != std::string::npos) why.replace(mark, 6, home);
    EXPECT_EQ(folder.why, why);
    if (!home.empty()) {
      EXPECT_FALSE(std::filesystem::exists(home + "/.harlune-objects")) << "nothing made there";
    }
  }
}

// A folder that holds other users' entries (left while it was open to them, or by a start that
// could not take them out) is made private and emptied of them on every start, a folder of
// theirs with all it holds; the user's own entries stay. What cannot be taken out refuses the
// folder, with its reason, on every start, not only on the one that found it open.
TEST_F(UserObjectDirectoryTest, OthersEntriesAreTakenOutOnEveryStartOrTheFolderIsRefused) {
  const std::string at = base_ + "/home/.harlune-objects";
  struct Case {
    const char* name;
    mode_t mode;
    int depthOfTheirs;  // how deep a folder of another's at the lock's name is filled
    const char* why;    // part of why none can be had; none when the folder is had
  } cases[] = {
      {"open to everyone", 0777, 0, nullptr},
      {"open to everyone, sticky", 01777, 0, nullptr},
      {"open to its group", 0770, 0, nullptr},
      {"already private", 0700, 0, nullptr},
      {"open, with a filled folder of another's at the lock's name", 0777, 3, nullptr},
      {"private, with a filled folder of another's at the lock's name", 0700, 3, nullptr},
      {"with a folder of another's deeper than is emptied", 0777, 20, " is more than 16 folders deep"},
  };
  const std::string lock = "harlune.mutex.program.lock";
  auto plantAsOther = [&](const std::string& name, bool folder) {
    const std::string path = at + "/" + name;
    if (folder) {
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    } else {
      ASSERT_EQ(close(creat(path.c_str(), 0644)), 0);
    }
    ASSERT_EQ(lchown(path.c_str(), kOther, kOther), 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(at);
    ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
    ASSERT_EQ(chmod(at.c_str(), c.mode), 0);
    plantAsOther("empty.d", true);
    ASSERT_EQ(symlink("/etc/passwd", (at + "/harlune.sem.count.lock").c_str()), 0);
    ASSERT_EQ(lchown((at + "/harlune.sem.count.lock").c_str(), kOther, kOther), 0);
    ASSERT_EQ(close(creat((at + "/harlune.mutex.own.lock").c_str(), 0600)), 0);
    if (c.depthOfTheirs == 0) {
      plantAsOther(lock, false);
    } else {
      std::string inner = lock;
      for (int depth = 0; depth < c.depthOfTheirs; ++depth, inner += "/d") {
        plantAsOther(inner, true);
        plantAsOther(inner + "/f", false);
      }
    }

    // The first start and the next one meet the folder the same way.
    for (const char* start : {"first start", "second start"}) {
      SCOPED_TRACE(start);
      const platform::UserObjectDirectory folder = platform::openUserObjectDirectory(uid(), base_ + "/home");
      struct stat st;
      ASSERT_EQ(lstat(at.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u) << "made private first, either way";
      if (c.why != nullptr) {
        EXPECT_FALSE(folder.fd);
        EXPECT_EQ(folder.why.rfind(at + ": mode ", 0), 0u) << folder.why;
        EXPECT_NE(folder.why.find(c.why), std::string::npos) << folder.why;
        continue;
      }
      ASSERT_TRUE(folder.fd) << folder.why;
      std::vector<std::string> left;
      ASSERT_TRUE(platform::folderEntries(folder.fd.get(), &left));
      EXPECT_EQ(left, std::vector<std::string>{"harlune.mutex.own.lock"}) << "only the user's own entry stays";
    }
  }
}

// A home reached through a link counts as the folder the link leads to.
TEST_F(UserObjectDirectoryTest, AHomeReachedThroughALinkIsTheFolderItLeadsTo) {
  ASSERT_EQ(symlink((base_ + "/home").c_str(), (base_ + "/linked-home").c_str()), 0);
  const platform::UserObjectDirectory folder =
      platform::openUserObjectDirectory(uid(), base_ + "/linked-home");
  ASSERT_TRUE(folder.fd) << folder.why;
  EXPECT_TRUE(std::filesystem::is_directory(base_ + "/home/.harlune-objects"));
}

// The process's folder comes from the user id and the password database: an environment that
// names other folders changes nothing.
TEST(UserObjectDirectory, TheProcesssFolderIsFoundFromTheUserIdNotTheEnvironment) {
  char pattern[] = "/tmp/harlune-objenv-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string before = platform::openUserObjectDirectory().path;
  ASSERT_FALSE(before.empty());
  const char* home = getenv("HOME");
  const std::string savedHome = home ? home : "";
  setenv("HOME", pattern, 1);
  setenv("XDG_RUNTIME_DIR", pattern, 1);
  const std::string after = platform::openUserObjectDirectory().path;
  if (home) setenv("HOME", savedHome.c_str(), 1);
  else unsetenv("HOME");
  unsetenv("XDG_RUNTIME_DIR");
  std::filesystem::remove_all(pattern);
  EXPECT_EQ(after, before);
  const struct passwd* user = getpwuid(geteuid());
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(after, std::string(user->pw_dir) + "/.harlune-objects");
}

}  // namespace
