/*
 * Checks reading a file into a string against real files in /tmp: missing, empty, binary, and
 * paths that are not regular files. `TempFile` supplies the content and removes its file when the
 * test ends.
 */
#include "kivnet/read_whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

struct TempFile {
  std::string path;
  explicit TempFile(const std::string& content) {
    char name[] = "/tmp/kivnet-file-XXXXXX";
    int fd = mkstemp(name);
    // mkstemp replaces the X's in `name` itself, so the path can be copied only after the call.
    path = name;
    if (fd >= 0) {
      if (write(fd, content.data(), content.size()) != ssize_t(content.size())) path.clear();
      close(fd);
    }
  }
  ~TempFile() { std::remove(path.c_str()); }
};

}  // namespace

TEST(ReadWholeFile, MissingFileLeavesTheOutput) {
  std::string out = "before";
  EXPECT_FALSE(kiv::readWholeFile("/nonexistent/kivnet/file", out));
  EXPECT_EQ(out, "before");
}

TEST(ReadWholeFile, ReadsEmptyAndBinaryFiles) {
  TempFile empty("");
  std::string out = "before";
  EXPECT_TRUE(kiv::readWholeFile(empty.path, out));
  EXPECT_EQ(out, "");

  std::string content;
  // Since 7 is odd, the low byte runs through all 256 values, including zero and line ends that a
  // text-style read could mangle.
  for (int i = 0; i < 10000; ++i) content += char(i * 7);
  TempFile binary(content);
  EXPECT_TRUE(kiv::readWholeFile(binary.path, out));
  EXPECT_EQ(out, content);
}

TEST(ReadWholeFile, ADirectoryIsAReadError) {
  std::string out = "before";
  EXPECT_FALSE(kiv::readWholeFile("/tmp", out));
}

TEST(ReadWholeFile, ALinkOrAPipeIsNotAFileToRead) {
  TempFile target("secret");
  const std::string link = target.path + ".link";
  const std::string pipe = target.path + ".pipe";
  ASSERT_EQ(symlink(target.path.c_str(), link.c_str()), 0);
  // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {link, pipe}) {
    std::string out = "before";
    EXPECT_EQ(kiv::readWholeFileCapped(path, 1024, out), kiv::CappedRead::kNotAFile) << path;
    EXPECT_EQ(out, "before") << path;
    EXPECT_FALSE(kiv::readWholeFile(path, out)) << path;
  }
  // `TempFile` removes only the target, so the link and the pipe are removed by hand.
  std::remove(link.c_str());
  std::remove(pipe.c_str());
}
