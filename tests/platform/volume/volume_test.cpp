/*
 * Checks GetVolumeInformationA, whose serial number for drive C is taken from a machine id kept in
 * a text file. Each test hands setMachineIdFiles a list of candidate paths inside a temporary
 * directory and then queries the volume. That list outlasts a single call, so it must be set
 * before the query, and TearDown replaces it with an empty one before the directory is deleted.
 */
#include <unistd.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/machine_id.h"

namespace {

class VolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // is copied to dir_ only afterwards.
    char pattern[] = "/tmp/harlune-volume-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    platform::volume::setMachineIdFiles({});
    std::system(("rm -rf " + dir_).c_str());
  }
  // Writes text to a file in the test's directory and returns the path. The temporary stream
  // closes at the end of its statement, so the content is complete on return.
  std::string machineId(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  std::string dir_;
};

TEST_F(VolumeTest, SerialIsTheMachineIdsFirstThirtyTwoBits) {
  // The first eight hex digits, 3d1219c7, become the serial 0x3d1219c7, leading digit first.
  platform::volume::setMachineIdFiles({machineId("id", "3d1219c7c4c5404aaa1f6d2a48adfda4\n")});
  DWORD serial = 0, component = 0, flags = 0;
  char fsName[64];
  char volumeName[64];
  ASSERT_TRUE(GetVolumeInformationA("C:\\", volumeName, sizeof volumeName, &serial, &component, &flags, fsName,
                                    sizeof fsName));
  EXPECT_EQ(serial, 0x3d1219c7u);
  EXPECT_STREQ(volumeName, "");
  EXPECT_GT(component, 0u);
  // The program's own call: 128-byte buffers and every output asked for.
  DWORD again = 0;
  char a[128], b[128];
  ASSERT_TRUE(GetVolumeInformationA("C:\\", a, 128, &again, nullptr, nullptr, b, 128));
  EXPECT_EQ(again, serial) << "stable from call to call";
}

TEST_F(VolumeTest, FirstReadableIdWinsAndMalformedOnesAreSkipped) {
  // The 32 letters z have the length of a real id, so only their not being hex digits can rule
  // them out. The last file begins with 00000001, which gives 1.
  platform::volume::setMachineIdFiles({dir_ + "/missing", machineId("empty", ""),
                                       machineId("short", "abc\n"), machineId("bad", std::string(32, 'z')),
                                       machineId("good", "00000001ffffffffffffffffffffffff")});
  DWORD serial = 0;
  // The root is also accepted in lower case and with a forward slash, and outputs that are not
  // wanted may be null.
  ASSERT_TRUE(GetVolumeInformationA("c:/", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(serial, 1u);
}

TEST_F(VolumeTest, NoMachineIdFailsSoTheCallerFallsBack) {
  platform::volume::setMachineIdFiles({dir_ + "/missing"});
  DWORD serial = 7;
  EXPECT_FALSE(GetVolumeInformationA("C:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
}

TEST_F(VolumeTest, OtherRootsAndSmallBuffersAreRefused) {
  // A good id is in place, so the refusals below come from the arguments.
  platform::volume::setMachineIdFiles({machineId("id", "3d1219c7c4c5404aaa1f6d2a48adfda4")});
  DWORD serial = 0;
  EXPECT_FALSE(GetVolumeInformationA("D:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Without the slash the root is malformed, a different error from the well-formed D: root above.
  EXPECT_FALSE(GetVolumeInformationA("C:", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  char tiny[1];
  EXPECT_FALSE(GetVolumeInformationA("C:\\", nullptr, 0, &serial, nullptr, nullptr, tiny, sizeof tiny));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
}

}  // namespace
