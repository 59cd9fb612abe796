// The driver's control requests. Every request is buffered: its answer is the bytes it
// carried, except where it reads something back.
#include <errno.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tap_device.h"

namespace tap_device {
namespace {

// CTL_CODE packs the device type from bit 16, the access from bit 14, the function from bit 2 and
// the method in the low two bits. With FILE_DEVICE_UNKNOWN at 0x22 and the other two zero,
// function 6 becomes 0x00220018.
constexpr DWORD tapControl(DWORD function) {
  return CTL_CODE(FILE_DEVICE_UNKNOWN, function, METHOD_BUFFERED, FILE_ANY_ACCESS);
}

// Callers send these finished codes, so renumbering one breaks them. A function without a case in
// control(), such as 8, ends in ERROR_INVALID_FUNCTION.
constexpr DWORD kGetVersion = tapControl(2);
constexpr DWORD kGetMtu = tapControl(3);
constexpr DWORD kGetInfo = tapControl(4);
constexpr DWORD kConfigPointToPoint = tapControl(5);
constexpr DWORD kSetMediaStatus = tapControl(6);
constexpr DWORD kConfigDhcpMasq = tapControl(7);
constexpr DWORD kConfigDhcpSetOptions = tapControl(9);
constexpr DWORD kConfigTun = tapControl(10);

// The driver keeps at most this many bytes of DHCP options.
constexpr DWORD kDhcpOptionsMax = 256;

// Takes a positive errno, from tap_link or from an ioctl. An errno without a case becomes
// ERROR_GEN_FAILURE, so a code a caller has to tell apart, such as EEXIST in applyLease, must be
// handled before it gets here.
DWORD errorOfLinkChange(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case EPERM:
    case EACCES: return ERROR_ACCESS_DENIED;
    case ENODEV:
    case ESRCH: return ERROR_FILE_NOT_FOUND;
    case EINVAL:
    case ERANGE: return ERROR_INVALID_PARAMETER;
    case ENOMEM:
    case ENOBUFS: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
  }
}

// The index counts 32-bit words: index 2 reads bytes 8 to 11. The caller checks inSize first.
// memcpy allows an unaligned buffer and keeps the byte order, so addresses stay in network order.
uint32_t wordAt(const void* in, int index) {
  uint32_t value;
  memcpy(&value, static_cast<const uint8_t*>(in) + 4 * index, 4);
  return value;
}

// Length of a contiguous netmask (network order), or -1.
int prefixOf(uint32_t mask_net) {
  const uint32_t mask = __builtin_bswap32(mask_net);
  if ((mask & (~mask >> 1)) != 0 || (mask != 0 && (mask >> 31) == 0)) return -1;
  return __builtin_popcount(mask);
}

}  // namespace

DWORD TapDevice::control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
                         OVERLAPPED*) {
  *returned = 0;
  {
    // This check has a scope of its own so that reads_.lock is released before a request takes
    // driverLock_. setCarrier takes reads_.lock while driverLock_ is held, and nesting the two the
    // other way round could deadlock.
    std::lock_guard<std::mutex> g(reads_.lock);
    if (closed_) return ERROR_INVALID_HANDLE;
  }
  // A rejection registered in tap_model comes before the parameter checks, and also covers codes
  // the switch does not know.
  if (DWORD rejected = tap_model::rejection_of(code)) return rejected;
  if ((inSize > 0 && in == nullptr) || (outSize > 0 && out == nullptr)) return ERROR_INVALID_PARAMETER;
  // An output buffer shorter than the request gets a truncated answer and still success. memmove
  // is needed because a caller may pass the same buffer for input and output.
  auto echo = [&](DWORD size) {
    const DWORD n = std::min(size, outSize);
    if (n > 0) memmove(out, in, n);
    *returned = n;
    return ERROR_SUCCESS;
  };

  switch (code) {
    case kGetVersion: {
      if (outSize < 12) return ERROR_INSUFFICIENT_BUFFER;
      const tap_model::driver_version v = tap_model::version();
      const uint32_t words[3] = {v.major, v.minor, v.debug};
      memcpy(out, words, sizeof(words));
      *returned = sizeof(words);
      return ERROR_SUCCESS;
    }
    case kGetMtu: {
      if (outSize < 4) return ERROR_INSUFFICIENT_BUFFER;
      uint32_t mtu = 0;
      if (int error = tap_link::link_mtu(ifindex_, &mtu)) return errorOfLinkChange(error);
      memcpy(out, &mtu, 4);
      *returned = 4;
      return ERROR_SUCCESS;
    }
    case kGetInfo: {
      if (outSize == 0) return ERROR_INSUFFICIENT_BUFFER;
      const int n = snprintf(static_cast<char*>(out), outSize, "Linux TUN device %s", name_.c_str());
      *returned = std::min<DWORD>(static_cast<DWORD>(n) + 1, outSize);
      return ERROR_SUCCESS;
    }
    case kConfigPointToPoint: {
      if (inSize < 8) return ERROR_INVALID_PARAMETER;
      std::lock_guard<std::mutex> g(driverLock_);
      // Point-to-point and subnet mode exclude each other, so each request clears the other's
      // flag. The state is set before applyLease, which reads it to choose the peer, and it is
      // published even when the lease fails.
      state_.point_to_point = true;
      state_.subnet = false;
      state_.p2p_local = wordAt(in, 0);
      state_.p2p_remote = wordAt(in, 1);
      const DWORD error = applyLease();
      publishState();
      return error != ERROR_SUCCESS ? error : echo(8);
    }
    case kConfigTun: {
      if (inSize < 12) return ERROR_INVALID_PARAMETER;
      std::lock_guard<std::mutex> g(driverLock_);
      state_.subnet = true;
      state_.point_to_point = false;
      state_.subnet_local = wordAt(in, 0);
      state_.subnet_network = wordAt(in, 1);
      state_.subnet_netmask = wordAt(in, 2);
      const DWORD error = applyLease();
      publishState();
      return error != ERROR_SUCCESS ? error : echo(12);
    }
    case kSetMediaStatus: {
      if (inSize < 4) return ERROR_INVALID_PARAMETER;
      const DWORD error = mediaStatus(wordAt(in, 0) != 0);
      return error != ERROR_SUCCESS ? error : echo(4);
    }
    case kConfigDhcpMasq: {
      if (inSize < 16) return ERROR_INVALID_PARAMETER;
      // A broken mask is refused before dhcp_masq is set, so applyLease does not come to use a
      // prefix length of -1.
      if (prefixOf(wordAt(in, 1)) < 0) return ERROR_INVALID_PARAMETER;
      std::lock_guard<std::mutex> g(driverLock_);
      state_.dhcp_masq = true;
      state_.dhcp_local = wordAt(in, 0);
      state_.dhcp_netmask = wordAt(in, 1);
      state_.dhcp_server = wordAt(in, 2);
      state_.dhcp_lease = wordAt(in, 3);
      const DWORD error = applyLease();
      publishState();
      return error != ERROR_SUCCESS ? error : echo(16);
    }
    case kConfigDhcpSetOptions: {
      if (inSize > kDhcpOptionsMax) return ERROR_INVALID_PARAMETER;
      std::lock_guard<std::mutex> g(driverLock_);
      const auto* bytes = static_cast<const uint8_t*>(in);
      // The options replace the earlier ones and are only stored and published; the lease is not
      // touched. An empty request clears them.
      state_.dhcp_options.assign(bytes, bytes + inSize);
      publishState();
      return echo(inSize);
    }
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

// Connecting goes link up, carrier on, lease applied, and stops at the first failure.
// Disconnecting runs the other way, ignores the results of its steps and reports success.
// shutdown() also calls it after closing the descriptor, which works because the address and link
// changes go by ifindex_.
DWORD TapDevice::mediaStatus(bool connected) {
  std::lock_guard<std::mutex> g(driverLock_);
  DWORD error = ERROR_SUCCESS;
  if (connected) {
    bool wasUp = false;
    error = errorOfLinkChange(tap_link::set_link_up(ifindex_, true, &wasUp));
    if (error == ERROR_SUCCESS) {
      // Remembers that this handle raised the link, so that disconnecting lowers only a link it
      // raised itself. A second connect finds the link up and must not clear the flag.
      broughtUp_ = broughtUp_ || !wasUp;
      error = setCarrier(true);
    }
    if (error == ERROR_SUCCESS) {
      // Set before applyLease, which does nothing while the media counts as disconnected.
      state_.media_connected = true;
      error = applyLease();
    }
  } else {
    setCarrier(false);
    dropLease();
    if (broughtUp_) {
      tap_link::set_link_up(ifindex_, false, nullptr);
      broughtUp_ = false;
    }
    state_.media_connected = false;
  }
  publishState();
  return error;
}

// The carrier is the media: while it is off the system ignores the adapter's routes.
DWORD TapDevice::setCarrier(bool on) {
  // shutdown() resets fd_ with this lock held, so the descriptor stays valid through the ioctl.
  std::lock_guard<std::mutex> g(reads_.lock);
  // A closed descriptor took the carrier with it.
  if (!fd_) return ERROR_SUCCESS;
  int value = on ? 1 : 0;
  return ::ioctl(fd_.get(), TUNSETCARRIER, &value) < 0 ? errorOfLinkChange(errno) : ERROR_SUCCESS;
}

// The driver's DHCP server hands the configured address to the adapter once the media is
// connected; here the address is assigned directly, with the point-to-point peer as its
// peer address so that routes through the peer are valid.
DWORD TapDevice::applyLease() {
  if (!state_.dhcp_masq || !state_.media_connected) return ERROR_SUCCESS;
  tap_link::lease_address wanted{};
  wanted.local = state_.dhcp_local;
  wanted.prefix_length = prefixOf(state_.dhcp_netmask);
  wanted.peer = state_.point_to_point && state_.p2p_local == state_.dhcp_local ? state_.p2p_remote : 0;
  wanted.lifetime_seconds = state_.dhcp_lease;
  if (leaseApplied_ && applied_.local == wanted.local && applied_.peer == wanted.peer &&
      applied_.prefix_length == wanted.prefix_length) {
    return ERROR_SUCCESS;
  }
  dropLease();
  const int error = tap_link::add_address(ifindex_, wanted);
  // An address someone else put there stays theirs: it is neither replaced nor removed later.
  if (error == EEXIST) return ERROR_SUCCESS;
  if (error != 0) return errorOfLinkChange(error);
  leaseApplied_ = true;
  applied_ = wanted;
  return ERROR_SUCCESS;
}

DWORD TapDevice::dropLease() {
  if (!leaseApplied_) return ERROR_SUCCESS;
  // Cleared before the deletion, so a failed one is not tried again. An address that is already
  // gone counts as dropped.
  leaseApplied_ = false;
  const int error = tap_link::delete_address(ifindex_, applied_);
  return error == EADDRNOTAVAIL || error == ESRCH ? ERROR_SUCCESS : errorOfLinkChange(error);
}

// Called with driverLock_ held, except from the constructor, so that the records follow the order
// of the changes.
void TapDevice::publishState() { tap_model::record_state(guid_, state_); }

}  // namespace tap_device
