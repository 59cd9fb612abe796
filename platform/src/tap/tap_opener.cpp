// "\\.\Global\{GUID}.tap": the TUN device whose name gives that GUID, attached in TUN mode
// without packet information, like the adapter's driver hands out bare IP packets.
// Only the program's own adapters (tun_inventory.h) are attached: attaching sets the device's
// flags and its sysctl, which no other device may see changed.
#include <errno.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

#include "tap_device.h"
#include "tap_link.h"
#include "tap_model.h"
#include "tun_inventory.h"
#include "virtio_header.h"

namespace {

constexpr char kGlobalPrefix[] = "Global\\";
constexpr char kTapSuffix[] = ".tap";

DWORD errorOfOpen(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return ERROR_FILE_NOT_FOUND;
    case EPERM:
    case EACCES: return ERROR_ACCESS_DENIED;
    // Another handle holds the device, which was opened without sharing.
    case EBUSY: return ERROR_SHARING_VIOLATION;
    // The device exists in another mode than TUN.
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    default: return ERROR_GEN_FAILURE;
  }
}

// The GUID text of a "Global\{GUID}.tap" name, or empty for any other name.
std::string guidOfName(const char* name) {
  const size_t prefix = sizeof(kGlobalPrefix) - 1;
  const size_t suffix = sizeof(kTapSuffix) - 1;
  const size_t length = strlen(name);
  if (length <= prefix + suffix || strncasecmp(name, kGlobalPrefix, prefix) != 0 ||
      strcasecmp(name + length - suffix, kTapSuffix) != 0) {
    return std::string();
  }
  return std::string(name + prefix, length - prefix - suffix);
}

// Attaches a new descriptor to the TUN device `name`, without carrier: the adapter's media
// is disconnected until the driver is told otherwise, and the kernel takes the carrier away
// again when the last descriptor closes, however its process ended. With `offloads`, the
// kernel may hand over and take large TCP segments behind a virtio-net header.
int attach(const std::string& name, bool offloads, platform::UniqueFd* out) {
  platform::UniqueFd fd(::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return errno;
  ifreq request{};
  snprintf(request.ifr_name, IFNAMSIZ, "%s", name.c_str());
  request.ifr_flags = IFF_TUN | IFF_NO_PI | IFF_NO_CARRIER | (offloads ? IFF_VNET_HDR : 0);
  int error = 0;
  if (::ioctl(fd.get(), TUNSETIFF, &request) < 0) {
    error = errno;
  } else if (offloads) {
    const int header = static_cast<int>(sizeof(tap_offload::virtio_header));
    const unsigned features = TUN_F_CSUM | TUN_F_TSO4 | TUN_F_TSO_ECN;
    if (::ioctl(fd.get(), TUNSETVNETHDRSZ, &header) < 0 || ::ioctl(fd.get(), TUNSETOFFLOAD, features) < 0) {
      error = errno;
    }
  } else if (::ioctl(fd.get(), TUNSETOFFLOAD, 0u) < 0 && errno != EINVAL) {
    // The device keeps the offloads an earlier handle asked for; without the header they
    // would hand over whole segments as one packet.
    error = errno;
  }
  if (error != 0) return error;
  *out = std::move(fd);
  return 0;
}

// The pump's wake-up (an eventfd) and its poller: the wake-up always reported, the device
// only once armed. Returns 0 or errno, and leaves nothing open on failure.
int makePoller(int fd, platform::UniqueFd* wake, platform::UniqueFd* poller) {
  platform::UniqueFd madeWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!madeWake) return errno;
  platform::UniqueFd madePoller(epoll_create1(EPOLL_CLOEXEC));
  epoll_event wakeEvent{};
  wakeEvent.events = EPOLLIN;
  wakeEvent.data.fd = madeWake.get();
  // One-shot from the start: a device that hangs up is reported once, not in a loop.
  epoll_event deviceEvent{};
  deviceEvent.events = EPOLLONESHOT;
  deviceEvent.data.fd = fd;
  if (!madePoller || ::epoll_ctl(madePoller.get(), EPOLL_CTL_ADD, madeWake.get(), &wakeEvent) != 0 ||
      ::epoll_ctl(madePoller.get(), EPOLL_CTL_ADD, fd, &deviceEvent) != 0) {
    return errno;
  }
  *wake = std::move(madeWake);
  *poller = std::move(madePoller);
  return 0;
}

DWORD openTapDevice(const char* name, DWORD, DWORD flagsAndAttributes, platform::Ref<platform::FileObject>* out) {
  const std::string guid = guidOfName(name);
  if (guid.empty()) return ERROR_FILE_NOT_FOUND;
  tap_inventory::tun_adapter adapter;
  if (!tap_inventory::find_by_guid(guid.c_str(), &adapter)) return ERROR_FILE_NOT_FOUND;

  platform::UniqueFd fd;
  bool offloads = tap_model::offloads_allowed();
  int error = attach(adapter.name, offloads, &fd);
  // An older kernel, or a device that refuses the offloads: frame by frame, as without them.
  if (error == EINVAL && offloads) {
    offloads = false;
    error = attach(adapter.name, false, &fd);
  }
  if (error != 0) return errorOfOpen(error);
  // Attaching by name makes a new device when the old one vanished meanwhile; that one
  // is not the installed adapter.
  if (if_nametoindex(adapter.name.c_str()) != adapter.ifindex) return ERROR_FILE_NOT_FOUND;
  // A system stops using the routes and the address of an adapter whose media is
  // disconnected; the lease an earlier handle left behind (its process was killed) goes now,
  // and so does the link that handle brought up when it connected the media. A link up with
  // no lease of ours on it was set so by someone else and stays.
  if (int failed = tap_link::ignore_routes_while_link_down(adapter.ifindex)) return errorOfOpen(failed);
  bool leaseLeft = false;
  const int leaseError = tap_link::delete_lease_addresses(adapter.ifindex, &leaseLeft);
  if (leaseError != 0 && !leaseLeft) return errorOfOpen(leaseError);
  if (leaseLeft) {
    if (int failed = tap_link::set_link_up(adapter.ifindex, false, nullptr)) return errorOfOpen(failed);
  }
  platform::UniqueFd wake;
  platform::UniqueFd poller;
  if (int failed = makePoller(fd.get(), &wake, &poller)) return errorOfOpen(failed);
  *out = platform::makeRef<tap_device::TapDevice>(std::move(fd), std::move(wake), std::move(poller), adapter.ifindex,
                                                  adapter.name, adapter.guid,
                                                  (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0, offloads);
  return ERROR_SUCCESS;
}

}  // namespace

// Named in the area's link options, so that linking the area always registers the opener.
extern "C" {
extern const int harlune_tap_device_opener;
const int harlune_tap_device_opener = (platform::registerDeviceOpener(&openTapDevice), 1);
}
