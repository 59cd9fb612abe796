// What both loops of the bench share: the namespace, its devices and addresses, the
// traffic that crosses them, and the clock that counts it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace bench_net {

// Runs a shell command in the bench's namespace; true when it exited with 0.
bool run(const std::string& command, std::string* output = nullptr);

// Leaves the host's network for a namespace of the bench's own; empty, or why it cannot.
std::string enter_private_namespace();

// An IPv4 UDP datagram (no UDP checksum) of payload bytes.
std::string udp_packet(const char* source, const char* destination, uint16_t port, size_t payload);

// A UDP socket bound to address:port that drops what it does not read.
int bound_receiver(const char* address, uint16_t port);

// Sends datagrams to address:port from several threads, in batches, as fast as the system
// takes them until stopped: more than any reader drains, so that the reader is measured.
class Producer {
 public:
  Producer(const char* address, uint16_t port);
  ~Producer();

 private:
  std::atomic<bool> running_{true};
  std::vector<std::thread> threads_;
};

// Counts what step adds to count during the window, after a short warm-up.
double per_second(double seconds, const std::atomic<uint64_t>& count);

// Packets the TUN device `name` handed to the stack per second over the window, after the same
// warm-up: what a writer delivered, whether or not its calls returned before the packets left.
double delivered_per_second(double seconds, const char* name);

}  // namespace bench_net
