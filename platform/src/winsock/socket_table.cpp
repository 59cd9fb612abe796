/*
 * Maps SOCKET values to reference-counted socket objects through one process-wide table: calls
 * look an object up and hold a reference, while closing removes the entry and leaves running calls
 * theirs.
 */
#include "native.h"
#include <platform/never_destroyed.h>
#include "socket_object.h"

namespace platform {

namespace {

ObjectTable& sockets() {
  // Never destroyed: detached threads may still use sockets while the process exits.
  static platform::NeverDestroyed<ObjectTable> table(1);
  return table.get();
}

}  // namespace

SocketObject::~SocketObject() = default;

bool SocketObject::hasLocalPort() {
  if (bound_.load(std::memory_order_acquire)) return true;
  SOCKADDR_STORAGE ss;
  unsigned len = sizeof ss;
  // Only a yes is cached, since a socket without a port can still get one later from a bind or a
  // send.
  if (native::localName(fd_.get(), &ss, &len) == 0 && native::portOf(&ss, len) > 0) {
    bound_.store(true, std::memory_order_release);
    return true;
  }
  return false;
}

SOCKET insertSocket(Ref<SocketObject> s) {
  return static_cast<SOCKET>(sockets().insert(std::move(s)));
}

Ref<SocketObject> referenceSocket(SOCKET s) {
  Ref<KernelObject> r = sockets().lookup(s);
  // The cast relies on insertSocket being the only way into this table; a null stays null.
  return Ref<SocketObject>::adopt(static_cast<SocketObject*>(r.detach()));
}

Ref<SocketObject> removeSocket(SOCKET s) {
  Ref<KernelObject> r = sockets().remove(s);
  return Ref<SocketObject>::adopt(static_cast<SocketObject*>(r.detach()));
}

int failWith(int wsaError) {
  WSASetLastError(wsaError);
  return SOCKET_ERROR;
}

}  // namespace platform
