// The engine's device I/O as the application drives it: the adapter opened and configured
// by the engine, packets read by its reader thread into a sink, packets written with writeTun.
#pragma once

#include <string>

namespace engine_tun {

// Makes tun0, brings the engine up on it and starts its reader; empty, or why it failed.
std::string set_up();
// Packets the sink received per second while the stack sends datagrams to the peer.
double read_rate(double seconds);
// writeTun calls per second, each a datagram to the adapter's address, in batches as the
// application's socket thread makes them under load.
double write_rate(double seconds);
void tear_down();

}  // namespace engine_tun
