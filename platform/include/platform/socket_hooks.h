// Internal to the platform layer: lets another area act on every socket the winsock area
// opens (the filtering area marks them so that its rules can tell this program's own
// traffic apart). The hook runs on the thread that called socket(), before it returns.
#ifndef HARLUNE_PLATFORM_SOCKET_HOOKS_H
#define HARLUNE_PLATFORM_SOCKET_HOOKS_H

namespace platform {

using SocketCreatedHook = void (*)(int linuxFd, int family, int type);

void setSocketCreatedHook(SocketCreatedHook hook);
// Called by the winsock area for each new socket.
void socketCreated(int linuxFd, int family, int type);

}  // namespace platform

#endif
