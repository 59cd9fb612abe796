// Every socket the winsock area opens carries this program's mark, from the first on, so
// that filters on this program's application id can tell its traffic apart. Setting a
// mark needs the network administration right, as adding filters does; without it the
// socket stays unmarked and the program's traffic is treated as any other's.
#include <sys/socket.h>

#include <platform/own_traffic.h>
#include <platform/socket_hooks.h>

namespace {

void markOwnSocket(int fd, int, int) {
  const uint32_t mark = platform::kOwnTrafficMark;
  setsockopt(fd, SOL_SOCKET, SO_MARK, &mark, sizeof(mark));
}

const bool gMarking = (platform::setSocketCreatedHook(&markOwnSocket), true);

}  // namespace

namespace platform {

// Referenced by the engine so that the marking always comes with it.
bool ownTrafficMarked() { return gMarking; }

}  // namespace platform
