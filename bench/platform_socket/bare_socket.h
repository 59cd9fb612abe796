// The bare Linux calls that the platform's sockets stand on, for the bench to set beside
// them. Its own translation unit: the Linux socket headers cannot share one with
// <winsock2.h>. Thread: any; every call works on the descriptor it is given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bare_socket {

// A UDP socket bound to a free loopback port, or -1.
int boundSocket();
uint16_t portOf(int fd);
void closeSocket(int fd);
// Sends count datagrams of size bytes to the loopback port in one system call; the number sent.
int sendBurst(int fd, uint16_t port, size_t size, int count);
// One datagram with its source address, as recvfrom gives it; the length or -1.
long receiveFrom(int fd, void* buffer, size_t size);
// Bytes of the next waiting datagram (the FIONREAD ioctl).
unsigned long readable(int fd);
// Whether a datagram waits (poll without waiting).
bool pollReadable(int fd);

}  // namespace bare_socket
