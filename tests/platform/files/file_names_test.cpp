// Renaming, deleting, flushing and sizing files as Win32 documents them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the Win32 calls that move, delete, flush, size and open files against real files, checking
// the result, the last error and what is left on disk. Every test gets its own temporary folder,
// made in SetUp and removed in TearDown. The helpers derive a narrow and a wide path from the same
// short name, so POSIX checks and the Win32 calls address the same file. Test content goes through
// C++ streams rather than the calls being tested.
class FileNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/platform-names-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  // Widens byte by byte, which is right only for ASCII: a multi-byte UTF-8 character would become
  // several wide ones.
  std::wstring wide(const char* name) const {
    const std::string p = path(name);
    return std::wstring(p.begin(), p.end());
  }
  // The stream is a temporary destroyed at the end of the statement, so the bytes are flushed and
  // the file closed before the next call looks at it.
  void write(const char* name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  // A file that cannot be opened reads as an empty string, the same as an empty file; use exists()
  // to tell them apart.
  std::string read(const char* name) const {
    std::ifstream file(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  bool exists(const char* name) const { return access(path(name).c_str(), F_OK) == 0; }

  std::string dir_;
};

TEST_F(FileNamesTest, MoveFileExFollowsItsFlags) {
  struct Case {
    const char* what;
    bool targetExists;
    bool targetIsFolder;
    DWORD flags;
    DWORD error;  // ERROR_SUCCESS when the move happens
  };
  const Case cases[] = {
      {"to a new name", false, false, 0, ERROR_SUCCESS},
      {"over a file without leave to replace it", true, false, 0, ERROR_ALREADY_EXISTS},
      {"over a file when asked", true, false, MOVEFILE_REPLACE_EXISTING, ERROR_SUCCESS},
      {"through to the disk", true, false, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, ERROR_SUCCESS},
      {"over a folder", true, true, MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
      {"at the next restart", false, false, MOVEFILE_DELAY_UNTIL_REBOOT, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written again for each row, because a successful move takes the source away.
    write("from", "new");
    // The folder is tested for first, since its row sets targetExists as well and would otherwise
    // get a plain file.
    if (c.targetIsFolder) {
      ASSERT_EQ(mkdir(path("to").c_str(), 0700), 0);
    } else if (c.targetExists) {
      write("to", "old");
    }
    const BOOL moved = MoveFileExW(wide("from").c_str(), wide("to").c_str(), c.flags);
    EXPECT_EQ(moved != FALSE, c.error == ERROR_SUCCESS);
    if (c.error == ERROR_SUCCESS) {
      EXPECT_EQ(read("to"), "new");
      EXPECT_FALSE(exists("from"));
    } else {
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(read("from"), "new");
      if (c.targetExists && !c.targetIsFolder) EXPECT_EQ(read("to"), "old");
    }
    // Clears both names so that no row sees the target of the one before; a leftover "to" would
    // make the first kind of move fail and the mkdir above too.
    system(("rm -rf '" + path("to") + "' '" + path("from") + "'").c_str());
  }
}

TEST_F(FileNamesTest, MoveFileExReportsMissingNames) {
  EXPECT_FALSE(MoveFileExW(wide("absent").c_str(), wide("to").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The source exists from here on, so the next refusal can only come from the null target.
  write("from", "x");
  EXPECT_FALSE(MoveFileExW(wide("from").c_str(), nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(MoveFileExW(nullptr, wide("to").c_str(), 0));
  EXPECT_TRUE(exists("from"));
}

TEST_F(FileNamesTest, DeleteFileRemovesFilesOnly) {
  write("gone", "x");
  EXPECT_TRUE(DeleteFileW(wide("gone").c_str()));
  EXPECT_FALSE(exists("gone"));
  // The second delete of the same name tells a missing file apart from the folder refused below.
  EXPECT_FALSE(DeleteFileW(wide("gone").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_EQ(mkdir(path("folder").c_str(), 0700), 0);
  EXPECT_FALSE(DeleteFileW(wide("folder").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(exists("folder"));
}

TEST_F(FileNamesTest, FlushNeedsWriteAccessAndSizeCountsTheBytes) {
  HANDLE w = CreateFileW(wide("f").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(w, "hello", 5, &n, nullptr));
  EXPECT_TRUE(FlushFileBuffers(w));
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(w, &size));
  EXPECT_EQ(size.QuadPart, 5);
  // The handle is still valid here, so the error is about the null result pointer.
  EXPECT_FALSE(GetFileSizeEx(w, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(w);

  HANDLE r = CreateFileW(wide("f").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FlushFileBuffers(r));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(r);

  // Nothing is opened after the close, so this test cannot have given the old handle value to
  // another object.
  EXPECT_FALSE(FlushFileBuffers(r));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FileNamesTest, AFolderDoesNotOpenAsAFile) {
  ASSERT_EQ(mkdir(path("folder").c_str(), 0700), 0);
  // OPEN_ALWAYS creates what is missing, so it also shows that the folder counts as already there.
  // The casts give the list a single element type, which the loop needs.
  for (DWORD disposition : {static_cast<DWORD>(OPEN_EXISTING), static_cast<DWORD>(OPEN_ALWAYS)}) {
    HANDLE h = CreateFileW(wide("folder").c_str(), GENERIC_READ, 0, nullptr, disposition, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
}

}  // namespace
