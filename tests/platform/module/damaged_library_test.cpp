// A resource library cut short or crafted is refused with the error Windows gives for a bad
// image and a log line that says why, never mapped: the process must live on to start without it.
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <gtest/gtest.h>

#include "crafted_libraries.h"

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string programDirectory() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string exe(path, n > 0 ? static_cast<size_t>(n) : 0);
  return exe.substr(0, exe.find_last_of('/'));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DamagedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/harlune-damaged-lib-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    image_ = readFile(programDirectory() + "/module-test-res.dll");
    ASSERT_GT(image_.size(), sizeof(Elf64_Ehdr));
    packedImage_ = readFile(programDirectory() + "/module-test-packed.dll");
    ASSERT_GT(packedImage_.size(), sizeof(Elf64_Ehdr));
  }
  void TearDown() override {
    unlink(path().c_str());
    rmdir(dir_.c_str());
  }
  std::string path() const { return dir_ + "/damaged-res.dll"; }
  void write(const std::string& bytes) {
    {
      std::ofstream out(path(), std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    ASSERT_EQ(chmod(path().c_str(), 0644), 0);  // whatever the umask: only its owner may write it
  }
  HMODULE load() { return LoadLibraryA(path().c_str()); }

  std::string dir_;
  std::string image_;
  std::string packedImage_;
};

TEST_F(DamagedLibrary, CutOrCraftedFilesAreABadImage) {
  std::vector<crafted::Library> copies = crafted::damagedCopies(image_);
  for (crafted::Library& packed : crafted::damagedPackedCopies(packedImage_)) copies.push_back(std::move(packed));
  for (const crafted::Library& c : copies) {
    write(c.bytes);
    SetLastError(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(), nullptr) << c.what;
    const DWORD error = GetLastError();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_BAD_EXE_FORMAT)) << c.what;
    EXPECT_NE(log.find("module: " + path() + " is not loaded: " + c.refusal), std::string::npos)
        << c.what << ": " << log;
  }
}

TEST_F(DamagedLibrary, TheWholeCopyLoads) {
  write(image_);
  HMODULE library = load();
  ASSERT_NE(library, nullptr) << GetLastError();
  EXPECT_NE(FindResourceW(library, L"SYS_XML_SKIN", L"xml"), nullptr);
  EXPECT_TRUE(FreeLibrary(library));
}

}  // namespace
