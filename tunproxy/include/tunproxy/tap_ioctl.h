// The control requests of the TAP adapter's driver (buffered; addresses in network order).
#pragma once

#include <winioctl.h>

#include <cstdint>

constexpr uint32_t tap_win_control_code(uint32_t request) {
  return CTL_CODE(FILE_DEVICE_UNKNOWN, request, METHOD_BUFFERED, FILE_ANY_ACCESS);
}

constexpr uint32_t TAP_WIN_IOCTL_GET_VERSION = tap_win_control_code(2);
constexpr uint32_t TAP_WIN_IOCTL_GET_MTU = tap_win_control_code(3);
constexpr uint32_t TAP_WIN_IOCTL_GET_INFO = tap_win_control_code(4);
constexpr uint32_t TAP_WIN_IOCTL_CONFIG_POINT_TO_POINT = tap_win_control_code(5);
constexpr uint32_t TAP_WIN_IOCTL_SET_MEDIA_STATUS = tap_win_control_code(6);
constexpr uint32_t TAP_WIN_IOCTL_CONFIG_DHCP_MASQ = tap_win_control_code(7);
constexpr uint32_t TAP_WIN_IOCTL_CONFIG_DHCP_SET_OPT = tap_win_control_code(9);
constexpr uint32_t TAP_WIN_IOCTL_CONFIG_TUN = tap_win_control_code(10);

// The oldest driver the engine works with.
constexpr uint32_t TAP_WIN_MIN_MAJOR = 9;
constexpr uint32_t TAP_WIN_MIN_MINOR = 9;
