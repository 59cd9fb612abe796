// The yardstick: a TUN device driven by plain read and write calls on its descriptor.
#pragma once

#include <string>

namespace bare_tun {

// Makes tunB (10.9.0.1, peer 10.9.0.2) and attaches to it; empty, or why it failed.
std::string set_up();
// Packets read per second while the stack sends datagrams to the peer.
double read_rate(double seconds);
// Packets written per second, each a datagram to the local address.
double write_rate(double seconds);
void tear_down();

}  // namespace bare_tun
