/*
 * Tests how a ClientInfo message is filled from the stored device key, the system version and
 * fixed values. The key lives in shared state behind deviceKeyHolder(), so each test sets or
 * clears it first, and those that set it clear it at the end.
 */
#include "kivnet/client_info.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

#include "imcommdata.pb.h"

using com::kiv::im::proto::ClientInfo;

namespace {

std::string systemVersion() {
  OSVERSIONINFOW info{};
  // GetVersionExW checks this size to know which structure it was given and fails if it is not
  // set.
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return "6.2";
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d", int(info.dwMajorVersion), int(info.dwMinorVersion));
  return text;
}

}  // namespace

TEST(ClientInfo, BeforeTheDeviceIdIsStoredItIsEmpty) {
  kiv::deviceKeyHolder().clear();
  ClientInfo info;
  kiv::fillClientInfo(&info);
  // The field is present though empty, which is different from being left unset.
  EXPECT_TRUE(info.has_deviceid());
  EXPECT_EQ(info.deviceid(), "");
}

TEST(ClientInfo, FillsTheFixedFieldsAndLeavesTheRestUnset) {
  kiv::deviceKeyHolder() = "device-123";
  ClientInfo info;
  kiv::fillClientInfo(&info);
  EXPECT_EQ(info.deviceid(), "device-123");
  EXPECT_EQ(info.app_version(), "1.0.0");
  EXPECT_EQ(info.os_version(), systemVersion());
  EXPECT_EQ(info.int32_4(), 21);
  EXPECT_EQ(info.int32_5(), 3);
  EXPECT_EQ(info.country(), "cn");
  EXPECT_EQ(info.device_type(), "PC");
  EXPECT_EQ(info.platform(), "WIN");
  EXPECT_FALSE(info.has_string_6());
  EXPECT_FALSE(info.has_string_7());
  EXPECT_FALSE(info.has_string_8());
  EXPECT_FALSE(info.has_string_11());
  EXPECT_FALSE(info.has_string_12());
  EXPECT_TRUE(info.IsInitialized());
  kiv::deviceKeyHolder().clear();
}

TEST(ClientInfo, FillingTwiceGivesTheSameMessage) {
  kiv::deviceKeyHolder() = "d";
  ClientInfo once, twice;
  kiv::fillClientInfo(&once);
  kiv::fillClientInfo(&twice);
  // Filling again must overwrite; a field that was appended to would make the two serialised
  // messages differ.
  kiv::fillClientInfo(&twice);
  EXPECT_EQ(once.SerializePartialAsString(), twice.SerializePartialAsString());
  kiv::deviceKeyHolder().clear();
}
