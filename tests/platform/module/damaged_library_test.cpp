// A resource library cut short or damaged is refused with the error Windows gives for a bad
// image, never mapped: the process must live on to start without it.
#include <elf.h>
#include <unistd.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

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

// Where the last loadable segment's bytes end in the file.
size_t endOfLastSegment(const std::string& image) {
  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  size_t end = 0;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::memcpy(&segment, image.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type == PT_LOAD && segment.p_offset + segment.p_filesz > end) {
      end = segment.p_offset + segment.p_filesz;
    }
  }
  return end;
}

class DamagedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/harlune-damaged-lib-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    image_ = readFile(programDirectory() + "/module-test-res.dll");
    ASSERT_GT(image_.size(), sizeof(Elf64_Ehdr));
  }
  void TearDown() override {
    unlink(path().c_str());
    rmdir(dir_.c_str());
  }
  std::string path() const { return dir_ + "/damaged-res.dll"; }
  void write(const std::string& bytes) {
    std::ofstream out(path(), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  HMODULE load() { return LoadLibraryA(path().c_str()); }

  std::string dir_;
  std::string image_;
};

TEST_F(DamagedLibrary, TruncatedOrForeignFilesAreABadImage) {
  const size_t segmentsEnd = endOfLastSegment(image_);
  ASSERT_GT(segmentsEnd, image_.size() / 2);
  std::string random(4096, '\0');
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 2654435761u) >> 13);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header only", image_.substr(0, sizeof(Elf64_Ehdr))},
      {"half the file", image_.substr(0, image_.size() / 2)},
      {"one byte short of a segment", image_.substr(0, segmentsEnd - 1)},
      {"section table cut", image_.substr(0, image_.size() - 1)},
      {"random bytes", random},
  };
  for (const Case& c : cases) {
    write(c.bytes);
    SetLastError(0);
    EXPECT_EQ(load(), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT)) << c.what;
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
