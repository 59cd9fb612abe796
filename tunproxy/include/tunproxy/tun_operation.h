// The tunnel device engine's face to the rest of the program: one process-wide object that
// owns the device record, the frame and the environment list of a connection, and the
// default gateway as it was before the tunnel.
#pragma once

#include <windows.h>
#include <iphlpapi.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "tunproxy/route.h"
#include "tunproxy/tun_frame.h"
#include "tunproxy/tuntap.h"

struct env_list;

struct TunSettings {
  int tunMtu;
  const char* localIp;
  const char* remoteIp;
};

// The reader's stop flag, written by the application as a plain flag. Two things make it
// more than a bool:
//  - a stop set between TunOperation::init and the reader thread's start is not lost when
//    the thread clears the flag as it starts;
//  - setting it waits until no TunOperation::writeTun is inside the device record, so that
//    once it is set the record may be closed and released.
class TunStopFlag {
 public:
  TunStopFlag& operator=(bool stop);
  operator bool() const { return stop_.load(std::memory_order_acquire); }

  // A new connection: no stop has been asked of its reader yet.
  void beginConnection() { requested_.store(false, std::memory_order_release); }
  // The reader thread starts: clears the flag unless a stop came since beginConnection.
  void readerStarted();
  // Held by every write for as long as it uses the device record.
  std::mutex& writerLock() { return writers_; }
  // Held shared by every flush of the device, so that flushes never wait for each other or
  // for a write, and a stop waits for them as it does for writes.
  std::shared_mutex& flusherLock() { return flushers_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> requested_{false};
  std::mutex writers_;
  std::shared_mutex flushers_;
};

// Results of TunOperation::readTun.
constexpr int READ_TUN_PACKET = 0;     // packet holds one IPv4 packet
constexpr int READ_TUN_NOTHING = 1;    // no packet this time
constexpr int READ_TUN_TIMEOUT = 2;    // the wait timed out (it has no limit)
constexpr int READ_TUN_STOP = 3;       // the reader must stop
constexpr int READ_TUN_NOT_IPV4 = 4;   // the packet was not IPv4 and is dropped
constexpr int READ_TUN_UNDERWAY = -1;  // (the reader's own) a read is started, not finished

// Settings every connection of the engine uses.
constexpr int TUN_LEASE_SECONDS = 31536000;
constexpr int TUN_FRAME_BUFFER_SIZE = 64000;
constexpr uint32_t TUN_CHECK_STATUS_INFO = 0x1000021;
constexpr uint32_t TUN_CHECK_STATUS_VERBOSE = 0x46000089;
// The netmask of a route to one host (host order), as the servers' routes and the DNS server's.
constexpr uint32_t HOST_NETMASK = 0xFFFFFFFF;
// The netmask of each half of the address space that the tunnel's routes take.
constexpr uint32_t HALF_NETMASK = 0x80000000;

// A route whose delete answered this is no longer in the table: deleted now, or gone already
// (the system dropped it with its link, or another program removed it).
inline bool route_gone(DWORD deleteStatus) { return deleteStatus == NO_ERROR || deleteStatus == ERROR_NOT_FOUND; }

class TunOperation {
  // Only getInstance can make the key, so the process has one TunOperation.
  struct InstanceKey {
    explicit InstanceKey() = default;
  };

 public:
  static std::shared_ptr<TunOperation>& getInstance();
  explicit TunOperation(InstanceKey) {}
  // Releases what a connection left (nothing after a proper teardown).
  ~TunOperation() { releaseConnection(); }

  // Builds the environment list, the frame, the options and the device record; false always.
  // What an earlier connection left is released first.
  bool init(const TunSettings& settings);
  // Closes the device record and frees the environment list and the frame that init made,
  // leaving the three null. The reader must have ended.
  void releaseConnection();

  // 0 when added, -1 for a host that is not a numeric IPv4 address, else the Win32 status. A
  // route of that destination already there at the metric tried (the user's, another
  // program's) is never taken for this one: the route is made beside it at the next free
  // metric, and ERROR_OBJECT_ALREADY_EXISTS comes back only when none is free.
  int addRoute(const std::string& host, uint32_t netmask, uint32_t gateway, uint32_t ifIndex);
  // Deletes the routes addRoute added with these arguments, each named exactly (its metric and
  // protocol too); true once none is left to the engine (deleted now, gone already, or none
  // added). One whose delete failed is kept, and stays in addedRoutes(), so that it is tried
  // again. Nothing for an index of ADAPTER_INDEX_UNKNOWN.
  static bool deleteRoute(const std::string& host, uint32_t netmask, uint32_t gateway, uint32_t ifIndex);

  // A route addRoute added, in host byte order, with the metric it was made with. The engine's
  // list of them is the one account of the routes this program made: the application's view of
  // its servers' routes and the record file are read from it, never kept beside it.
  struct added_route {
    uint32_t host;
    uint32_t netmask;
    uint32_t gateway;
    uint32_t ifIndex;
    uint32_t metric;

    // Made with these arguments, whatever the metric addRoute found free.
    bool madeAs(uint32_t h, uint32_t mask, uint32_t gw, uint32_t index) const {
      return host == h && netmask == mask && gateway == gw && ifIndex == index;
    }
    // The same route: destination, gateway, interface and metric.
    bool operator==(const added_route& o) const { return madeAs(o.host, o.netmask, o.gateway, o.ifIndex) && metric == o.metric; }
    // The table's row (network order) is this route.
    bool isRow(const MIB_IPFORWARDROW& row) const;
  };
  // The routes added and not deleted yet: what a process killed now would leave behind.
  std::vector<added_route> addedRoutes();
  // Those added with these arguments, whatever their metric.
  std::vector<added_route> routesAddedAs(uint32_t host, uint32_t netmask, uint32_t gateway, uint32_t ifIndex);
  // Deletes exactly that route (destination, gateway, interface, metric and the protocol the
  // engine makes routes with), whatever process made it; the Win32 status.
  static DWORD deleteRouteRow(const added_route& route);
  // Whether a route addRoute added with these arguments is in the table as it was made.
  bool routeInTable(const MIB_IPFORWARDTABLE* table, uint32_t host, uint32_t netmask, uint32_t gateway,
                    uint32_t ifIndex);
  // The host routes added for the tunnel's servers (every host route but through the adapter).
  std::vector<added_route> serverRoutes();
  std::vector<added_route> serverRoutes(uint32_t adapter);
  // Every server a host route was added for since the tunnel's routes were last taken down,
  // whether or not its route is in place at this instant (a repair replaces it in two steps).
  std::vector<uint32_t> serverHosts();

  // Makes again each of blockOutsideDns's routes that the system no longer holds (another
  // program removed it) and forgets the one that is gone; false when one cannot be made, for
  // then traffic may leave outside the tunnel. *remade names the routes made again (a
  // destination and mask each, "128.0.0.0/1").
  bool keepTunnelRoutes(std::vector<std::string>* remade);
  // The one judge of whether the tunnel carries the traffic (tun_operation_judge.cpp).
  //
  // Whether the system would send every internet destination into the tunnel: asked of the
  // system (GetBestRoute) for one destination of each share of the table that a route outside
  // the tunnel carries, and of each half. Narrower routes count as much as wider ones (four
  // quarters, one host's route, another table's default a rule consults first). Not internet:
  // the private, shared, link-local and multicast ranges, the subnets of the computer's own
  // addresses, and the tunnel's servers, whose routes are the servers' own. A destination the
  // system would drop carries nothing outside. False when some destination would leave by
  // another interface; *taker then names the route and the destination. A tunnel route that is
  // not in the table (removed meanwhile) is left to keepTunnelRoutes. Rules that choose by
  // port, user or mark are not judged: the packet filter holds those.
  // Any thread, while the connection's device record stays (it is only read).
  bool tunnelRoutesChosen(std::string* taker);
  // The route the system would choose for a tunnel server (host order), with whether it leads
  // out by a network (not into the tunnel) and whether it is one the engine made.
  struct server_path {
    DWORD status = ERROR_NOT_FOUND;  // GetBestRoute's answer; the row is valid at NO_ERROR
    MIB_IPFORWARDROW chosen{};
    bool out = false;  // leaves by a network interface
    bool ours = false;  // one of the engine's routes
  };
  server_path serverPath(uint32_t server);

  // A route of the tunnel's own: destination (its text and host order) and netmask.
  struct tunnel_route {
    const char* host;
    uint32_t network;
    uint32_t netmask;
  };
  // The routes blockOutsideDns makes: the two halves and the DNS server.
  static const std::vector<tunnel_route>& tunnelRoutes();

  // Routes all IPv4 and the DNS server into the tunnel, blocks DNS outside it and flushes
  // the resolver cache; false when traffic or DNS may still leave outside the tunnel.
  bool blockOutsideDns();
  // Removes the DNS block and the engine's routes.
  void unblockOutsideDns();

  // Hands one IPv4 packet to the device; false always (the error text is written only for
  // an empty packet). The packet is never changed: a TCP SYN is clamped in a copy.
  bool writeTun(const std::string& packet, std::string* errorText);
  bool writeTun(const std::string& packet, std::string& errorText) { return writeTun(packet, &errorText); }
  // Hands the packets written so far to the system now; a writer calls it after a run of
  // writes (any thread). The device may hold them until then, or for a short while.
  void flushTun();

  // One read step on the device (the reader thread only); a READ_TUN_ code.
  int readTun(std::string* packet, std::string* errorText);

  // Sets the stop flag, then the read event and the write event; true always.
  bool signalStop();

  HWND hwnd_ = nullptr;
  tuntap_t* tt_ = nullptr;
  tun_frame* frame_ = nullptr;
  env_list* envList_ = nullptr;
  std::shared_ptr<route_gateway_info> gatewayInfo_;
  std::atomic<uint64_t> bytesRead_{0};
  std::atomic<uint64_t> bytesWritten_{0};
  const char* devName_ = "tun";
  TunStopFlag stopThread_;

 private:
  friend unsigned __stdcall tunReadThreadProc(void* sink);

  void forgetRoute(const added_route& route);

  // Ends the reader for a failure of the device: the error becomes the thread's exit code.
  void stopForError(DWORD error);
  // readTun in two halves, so that the reader can hand on the packets it has taken before
  // it waits for the next one: the first starts a read (READ_TUN_UNDERWAY, or a READ_TUN_
  // code that ends the step), the second finishes it, waiting when the device has nothing.
  int readTunBegin(std::string* errorText);
  int readTunEnd(std::string* packet, std::string* errorText);
  bool readTunWouldWait() const { return tt_ != nullptr && tt_->reads.iostate == IO_QUEUED; }
  int completeRead(buffer* buf, std::string* packet);
  int readFailure(DWORD error, int length, std::string* errorText);
  const uint8_t* clampedCopy(const std::string& packet);

  std::mutex routesLock_;
  std::vector<added_route> addedRoutes_;
  std::vector<uint32_t> serverHosts_;
  std::atomic<DWORD> readerError_{0};
  // The last read step failed (the reader thread's own: it backs off and gives up on a
  // device that keeps failing).
  bool lastReadFailed_ = false;
  DWORD lastReadError_ = 0;
  std::vector<uint8_t> writeScratch_;  // guarded by the writer lock
};

// The packet sink the application gives the reader thread: the packets the device had ready
// together, in the order read, so that the sink can seal and send them as one batch. The sink
// may take their bytes: the reader reads into the strings again whatever they then hold.
using TunPacketSink = void (*)(std::string* packets, size_t count);

// The reader thread: reads the device until the stop flag is set and hands every IPv4 packet
// to the sink (a TunPacketSink). Exit code 0 after a requested stop, else the Win32 error
// that ended the reader.
unsigned __stdcall tunReadThreadProc(void* sink);
