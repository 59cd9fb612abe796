// Files of the file system through the Win32 file functions.
#include <windows.h>

#include <platform/access_mode.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Exercises the Win32 file calls on real files, checking the handle, the last error and, where it
// matters, the content or mode bits left behind. Every test works in its own temporary folder,
// created before it and removed after it. The tests go from dispositions and wide names through
// overlapped offsets to refused objects such as pipes and links. The last two check the access
// that new files and folders get, with the umask fixed for the test and the resulting mode read
// back through stat.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/platform-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string path(const char* name) const { return dir_ + "/" + name; }

  std::string dir_;
};

// The steps build on each other: the file is absent, then created, then already there, and each
// disposition is tried against the state the step before left.
TEST_F(FilesTest, DispositionsCreateOpenAndReportAsWin32Does) {
  const std::string file = path("a.bin");
  HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The failed open above left ERROR_FILE_NOT_FOUND, so this shows that a successful create resets
  // the last error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_TRUE(CloseHandle(h));

  h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

  h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The open succeeds and still sets an error code: that is how CREATE_ALWAYS tells a caller that
  // it replaced an existing file. Success must be judged by the handle.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(h);

  h = CreateFileA((dir_ + "/missing/b").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FilesTest, WideNamesOpenTheSameFile) {
  // The bytes C3 A9 are UTF-8 for U+00E9: the low 5 bits of C3 give 3, the low 6 bits of A9 give
  // 0x29, and 3 * 64 + 0x29 is 0xE9.
  const std::string file = path("wide-\xc3\xa9.txt");
  HANDLE w = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(w, "abc", 3, &n, nullptr));
  EXPECT_EQ(n, 3u);
  CloseHandle(w);

  std::wstring wide(dir_.begin(), dir_.end());
  // The name is appended as wide text because widening its UTF-8 bytes one by one, as done for the
  // ASCII folder, would give two characters in place of one.
  wide += L"/wide-\u00e9.txt";
  HANDLE r = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  char buffer[8] = {};
  ASSERT_TRUE(ReadFile(r, buffer, sizeof(buffer), &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "abc");
  ASSERT_TRUE(ReadFile(r, buffer, sizeof(buffer), &n, nullptr));
  EXPECT_EQ(n, 0u) << "a synchronous read at the end reads nothing";
  CloseHandle(r);
}

TEST_F(FilesTest, OverlappedFileIoUsesTheOffsetAndCompletesAtOnce) {
  HANDLE h = CreateFileA(path("o.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED ov{};
  ov.hEvent = event;
  // Writing 4 bytes at offset 4 of an empty file makes it 8 bytes long: bytes 0 to 3 were never
  // written and "wxyz" fills 4 to 7.
  ov.Offset = 4;
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "wxyz", 4, &n, &ov));
  // The event was created unsignalled, so the write must have set it. It is a manual-reset event,
  // so this wait does not clear it.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "a finished operation signals its event";
  ASSERT_TRUE(GetOverlappedResult(h, &ov, &n, FALSE));
  EXPECT_EQ(n, 4u);

  char buffer[8] = {};
  // From offset 2 of 8 bytes only 6 are left, though the buffer has room for 8. The first two come
  // from the unwritten part, so "wxyz" starts at buffer + 2.
  ov.Offset = 2;
  ASSERT_TRUE(ReadFile(h, buffer, sizeof(buffer), &n, &ov));
  ASSERT_EQ(n, 6u);
  EXPECT_EQ(std::string(buffer + 2, 4), "wxyz");

  // Past the end of the 8 bytes an overlapped read fails with ERROR_HANDLE_EOF, where a
  // synchronous one succeeds with a count of 0.
  ov.Offset = 100;
  EXPECT_FALSE(ReadFile(h, buffer, sizeof(buffer), &n, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));

  EXPECT_FALSE(ReadFile(h, buffer, sizeof(buffer), &n, nullptr)) << "an overlapped handle needs an OVERLAPPED";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(event);
  CloseHandle(h);
}

TEST_F(FilesTest, RegularFilesRefuseControlRequestsAndStaleHandlesFail) {
  HANDLE h = CreateFileA(path("c.bin").c_str(), GENERIC_READ, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD returned = 0;
  // The handle is open and valid here, so the refusal is about the request and differs from the
  // ERROR_INVALID_HANDLE expected after the close.
  EXPECT_FALSE(DeviceIoControl(h, 0x220008, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  ASSERT_TRUE(CloseHandle(h));

  char buffer[4];
  DWORD n;
  EXPECT_FALSE(ReadFile(h, buffer, sizeof(buffer), &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Created only after the read on the closed handle, so the event cannot have taken over that
  // handle's value and changed what was being tested.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_FALSE(ReadFile(event, buffer, sizeof(buffer), &n, nullptr)) << "an event is no file";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(event);
}

TEST_F(FilesTest, UnknownDevicesAreNotFound) {
  // With the escapes resolved the name starts with \\.\, the device namespace, so it is not looked
  // up as a file path. A name that no device answers to must look like a missing file.
  HANDLE h = CreateFileA("\\\\.\\Global\\{00000000-0000-0000-0000-000000000000}.nothing", GENERIC_READ, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A pipe, socket or device node at a path is nothing a Windows file system holds: every open
// refuses it at once instead of waiting for a pipe's other end. With FILE_FLAG_OPEN_REPARSE_POINT
// a link is not followed, whatever the disposition, and its target stays as it was.
TEST_F(FilesTest, OnlyRegularFilesOpenAndNoLinkIsFollowedWhenAskedNotTo) {
  const std::string target = path("target");
  {
    // The scope closes the writing handle before the table opens the target again.
    HANDLE h = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "keep", 4, &n, nullptr));
    CloseHandle(h);
  }
  ASSERT_EQ(::symlink(target.c_str(), path("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  // The rows share one folder, so the target must survive them all. CREATE_NEW on the link reports
  // ERROR_FILE_EXISTS rather than ERROR_CANT_ACCESS_FILE, because the name is taken. "." leads to
  // the test's folder itself, which is refused with ERROR_ACCESS_DENIED.
  struct Case {
    const char* name;
    DWORD access;
    DWORD disposition;
    DWORD flags;
    DWORD error;  // ERROR_SUCCESS: opens
  } cases[] = {
      {"pipe", GENERIC_READ, OPEN_EXISTING, 0, ERROR_CANT_ACCESS_FILE},
      {"pipe", GENERIC_WRITE, OPEN_ALWAYS, 0, ERROR_CANT_ACCESS_FILE},
      {"pipe", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, 0, ERROR_CANT_ACCESS_FILE},
      {"pipe", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, ERROR_CANT_ACCESS_FILE},
      {"link", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, ERROR_CANT_ACCESS_FILE},
      {"link", GENERIC_WRITE, CREATE_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, ERROR_CANT_ACCESS_FILE},
      {"link", GENERIC_WRITE, TRUNCATE_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, ERROR_CANT_ACCESS_FILE},
      {"link", GENERIC_WRITE, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, ERROR_CANT_ACCESS_FILE},
      {"link", GENERIC_WRITE, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT, ERROR_FILE_EXISTS},
      {"link", GENERIC_READ, OPEN_EXISTING, 0, ERROR_SUCCESS},  // followed, as Win32 follows links
      {"target", GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, ERROR_SUCCESS},
      {".", GENERIC_READ, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " disposition " + std::to_string(c.disposition) + " flags " +
                 std::to_string(c.flags));
    HANDLE h = CreateFileA(path(c.name).c_str(), c.access, 0, nullptr, c.disposition, c.flags, nullptr);
    // Read straight after the open, before CloseHandle or another call can change it. The rows
    // that succeed expect ERROR_SUCCESS, so a successful open must clear the error of the row
    // before.
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.error == ERROR_SUCCESS);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  // Larger than the 4 bytes expected, so extra content would show as well as lost content.
  char kept[8] = {};
  HANDLE h = CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(h, kept, sizeof kept, &n, nullptr));
  EXPECT_EQ(std::string(kept, n), "keep") << "no open through the link emptied its target";
  CloseHandle(h);
}

}  // namespace

namespace {

// Keeps the permission, set-id and sticky bits and drops the file type. A failed stat gives 0,
// which matches none of the modes expected below.
mode_t modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A permissive umask for the test's length, as a login shell gives (022).
class Umask {
 public:
  // umask returns the mask it replaces, which the destructor puts back even when an ASSERT leaves
  // the test early. The mask belongs to the whole process, so other threads see it too.
  explicit Umask(mode_t mask) : saved_(umask(mask)) {}
  ~Umask() { umask(saved_); }

 private:
  mode_t saved_;
};

// Files the layer makes are the user's alone, as the per-user default DACL makes them on
// Windows; a null DACL from the caller opens them to everyone; a file already there keeps
// its access.
TEST_F(FilesTest, CreatedFilesArePrivateUnlessTheCallerSaysOtherwise) {
  // With this mask an ordinary 0666 create gives 0644. The expected 0600 and 0666 therefore both
  // show that the layer does not simply leave the mode to the umask.
  Umask permissive(022);
  SECURITY_DESCRIPTOR open;
  ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
  // TRUE with a null pointer means a DACL that is present and null, which grants everyone access.
  // The descriptor below never has one set, so it counts as having no DACL and must give the
  // private default.
  ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
  SECURITY_ATTRIBUTES everyone{sizeof(SECURITY_ATTRIBUTES), &open, FALSE};
  SECURITY_DESCRIPTOR defaulted;
  ASSERT_TRUE(InitializeSecurityDescriptor(&defaulted, SECURITY_DESCRIPTOR_REVISION));
  SECURITY_ATTRIBUTES noDacl{sizeof(SECURITY_ATTRIBUTES), &defaulted, FALSE};
  struct Case {
    const char* name;
    DWORD disposition;
    DWORD attributes;
    SECURITY_ATTRIBUTES* security;
    mode_t mode;
  } cases[] = {
      {"always", CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr, 0600},
      {"new", CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr, 0600},
      {"open-always", OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr, 0600},
      {"read-only", CREATE_ALWAYS, FILE_ATTRIBUTE_READONLY, nullptr, 0400},
      {"descriptor without DACL", CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, &noDacl, 0600},
      {"null DACL", CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, &everyone, 0666},
  };
  // In the read-only row the handle is opened for writing although the file ends up 0400: the mode
  // limits later opens, not the one that creates the file.
  for (const Case& c : cases) {
    HANDLE h = CreateFileA(path(c.name).c_str(), GENERIC_WRITE, 0, c.security, c.disposition, c.attributes, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.name;
    CloseHandle(h);
    EXPECT_EQ(modeOf(path(c.name)), c.mode) << c.name;
  }

  const std::string existing = path("existing");
  FILE* made = fopen(existing.c_str(), "w");
  ASSERT_NE(made, nullptr);
  fclose(made);
  // fopen asks for 0666, which the 022 mask cuts to 0644. A fresh CREATE_ALWAYS file would be
  // 0600, so the same value after the open below proves that the mode was kept.
  ASSERT_EQ(modeOf(existing), 0644u);
  HANDLE h = CreateFileA(existing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(h);
  EXPECT_EQ(modeOf(existing), 0644u);
}

// The program's process starts with owner-only access for whatever it makes, through the C
// runtime as much as through the layer.
TEST_F(FilesTest, ThePrivateDefaultCoversFoldersAndRuntimeFiles) {
  // The destructor also undoes any change to the umask made by the call below, so it does not
  // reach later tests.
  Umask permissive(022);
  platform::usePrivateDefaultAccess();
  // Asks for full access on purpose: the mask of 022 alone would leave 0755 here and 0644 for the
  // log file, so 0700 and 0600 must come from the private default.
  ASSERT_EQ(::mkdir(path("folder").c_str(), 0777), 0);
  EXPECT_EQ(modeOf(path("folder")), 0700u);
  FILE* log = fopen(path("folder/app.log").c_str(), "wb+");
  ASSERT_NE(log, nullptr);
  fclose(log);
  EXPECT_EQ(modeOf(path("folder/app.log")), 0600u);
}

}  // namespace
