// The far end of the tunnel: packets that logged-in clients send reach a TUN device of the
// service's network namespace, where the kernel routes, answers or forwards them like any
// other traffic; what the kernel sends back through the device goes to the session whose
// client address it is for. So real traffic (ping, TCP, DNS) crosses the tunnel.
//
//   servicepeer::TunSink tun;
//   tun.open("stun0");             // an existing (persistent) device, or a new one
//   tun.attach(access);            // each TunnelAccessServer whose clients it serves
//   tun.start();
//
// The namespace routes the clients' tunnel addresses into the device; the device and its
// routes are set up outside (ip link, ip route).
//
// The device is opened with offloads where the kernel allows them: reads may hand over large
// TCP segments, which are split into the packets a client expects; packets from clients are
// queued for a writer thread, which joins consecutive TCP segments of a flow into one write.
// Threads: fromClient on the peer's threads; one reader and one writer thread of the sink.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "servicepeer/tunnel_access_server.h"

namespace servicepeer {

struct TunSinkCounters {
  uint64_t toDevice = 0;     // tunnel packets written to the device
  uint64_t fromDevice = 0;   // packets read from the device and sent to a client
  uint64_t unroutable = 0;   // packets read for an address no client has used
  uint64_t dropped = 0;      // packets that were not IPv4, or that the device refused
  uint64_t deviceWrites = 0; // write calls on the device (fewer than toDevice when joined)
  uint64_t deviceReads = 0;  // read calls that brought a packet (fewer than fromDevice when split)
};

class TunSink {
 public:
  TunSink();
  ~TunSink();  // stops and closes the device
  TunSink(const TunSink&) = delete;
  TunSink& operator=(const TunSink&) = delete;

  // Attaches to the TUN device (IPv4 packets without a header of their own), with offloads
  // unless `offloads` is false or the kernel refuses them. Throws std::system_error when it
  // cannot attach.
  void open(const std::string& deviceName, bool offloads = true);
  bool offloads() const { return offloads_; }
  // Installs the sink on the server; the server must outlive the sink's use (stop first).
  void attach(TunnelAccessServer& server);
  // The sink attach installs: packets from the server's sessions to the device.
  TunnelSink sinkFor(TunnelAccessServer& server);
  // Starts the thread that reads the device (and, with offloads, the one that writes what
  // clients sent, also what they sent before).
  void start();
  // Ends the reader; the device stays open until destruction.
  void stop();

  TunSinkCounters counters() const;

 private:
  struct Route {
    TunnelAccessServer* server;
    uint64_t sessionId;
  };

  void fromClient(TunnelAccessServer* server, uint64_t sessionId, const std::string& packet);
  void readLoop();
  // Packets kept with their buffers from one batch to the next: the first `count` hold
  // this batch's.
  struct PacketBuffers {
    std::vector<std::string> packets;
    size_t count = 0;
    std::string& append();
  };
  // Takes the packets of one read: split when the kernel joined them (into `frame`).
  void takeRead(uint8_t* data, size_t length, std::string& frame, PacketBuffers& taken);
  void writeLoop();
  // Writes the packets, joined where they can be; the number the device took.
  size_t writeJoined(const PacketBuffers& batch);
  // Sends packets read from the device to the sessions their addresses belong to.
  void sendToClients(PacketBuffers& batch);

  int fd_ = -1;
  int wake_ = -1;
  bool offloads_ = false;
  std::thread reader_;
  std::thread writer_;
  std::condition_variable writable_;
  PacketBuffers toWrite_;             // under lock_
  bool stopping_ = false;             // under lock_
  mutable std::mutex lock_;
  // Client tunnel address (network order) -> the session that last sent from it.
  std::map<uint32_t, Route> routes_;
  TunSinkCounters counters_;
};

}  // namespace servicepeer
