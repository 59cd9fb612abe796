/*
 * Fills the client description message with a shared device key, the Windows version and fixed
 * values; the key must be assigned through the holder's reference before filling, or it goes out
 * empty.
 */
#include "kivnet/client_info.h"

#include <windows.h>

#include <cstdio>

#include "imcommdata.pb.h"

namespace kiv {

std::string& deviceKeyHolder() {
  static std::string deviceKey;
  return deviceKey;
}

namespace {

std::string osVersionText() {
  OSVERSIONINFOW info{};
  // GetVersionExW fails unless this size is set first.
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return "6.2";
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d", int(info.dwMajorVersion), int(info.dwMinorVersion));
  return text;
}

}  // namespace

void fillClientInfo(com::kiv::im::proto::ClientInfo* info) {
  info->set_deviceid(deviceKeyHolder());
  info->set_app_version("1.0.0");
  info->set_os_version(osVersionText());
  info->set_int32_4(21);
  info->set_int32_5(3);
  info->set_country("cn");
  info->set_device_type("PC");
  info->set_platform("WIN");
}

}  // namespace kiv
