// harlune-tunnel-service: the service side of the whole program for tests, benchmarks and the
// demo: RPC access servers, tunnel access servers whose clients' packets reach a TUN device
// of this network namespace, and resolvers. Runs until SIGINT or SIGTERM.
//
//   harlune-tunnel-service --accounts FILE --rpc 192.0.2.1 --access 198.51.100.10
//       --tun stun0 --dns 203.0.113.53 [--ready-file PATH] [--seal-workers N]
#include <malloc.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "dns_responder.h"
#include "kivnet/seal_pool.h"
#include "servicepeer/account_store.h"
#include "servicepeer/rpc_service.h"
#include "servicepeer/service_peer.h"
#include "servicepeer/tun_sink.h"
#include "servicepeer/tunnel_access_server.h"

namespace {

// Serves both for listening and in the allocation answers, so clients are directed to the port
// these peers really use.
constexpr uint16_t kServicePort = 443;

// The account file and at least one RPC and one access address have no default; parse() insists on
// them.
struct Options {
  std::string accounts;
  std::vector<std::string> rpc;
  std::vector<std::string> access;
  std::string tun;
  std::vector<std::string> dns;
  std::string dnsAnswer = "198.51.100.80";
  std::string rpcDomain = "rpc.brimsel.test";
  std::string accessDomain = "access.brimsel.test";
  std::string readyFile;
  // Threads that seal and open a batch beside the thread that handles it; the machine's
  // processors by default, 0 for none.
  unsigned sealWorkers = servicepeer::PeerOptions::kFromMachine;
};

void usage() {
  std::cerr << "usage: harlune-tunnel-service --accounts FILE --rpc ADDR... --access ADDR... [--tun DEVICE]\n"
               "         [--dns ADDR]... [--dns-answer ADDR] [--rpc-domain NAME] [--access-domain NAME]\n"
               "         [--ready-file PATH] [--seal-workers N]\n"
               "  every server listens on UDP port 443 of its address (53 for --dns); without --tun the\n"
               "  tunnel packets are echoed back; --seal-workers 0 seals and opens every datagram on the\n"
               "  thread that handles it (default: a worker per processor)\n";
}

// Arguments are read as pairs of option and value, so an option left without a value at the end
// fails. Address options add up, as in "--rpc A --rpc B" for two servers; for the others the last
// value wins.
bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc) return false;
    const std::string arg = argv[i];
    const std::string value = argv[i + 1];
    if (arg == "--accounts") o.accounts = value;
    else if (arg == "--rpc") o.rpc.push_back(value);
    else if (arg == "--access") o.access.push_back(value);
    else if (arg == "--tun") o.tun = value;
    else if (arg == "--dns") o.dns.push_back(value);
    else if (arg == "--dns-answer") o.dnsAnswer = value;
    else if (arg == "--rpc-domain") o.rpcDomain = value;
    else if (arg == "--access-domain") o.accessDomain = value;
    else if (arg == "--ready-file") o.readyFile = value;
    else if (arg == "--seal-workers") {
      // The order matters: stoul runs only on one or two digits, so it can neither throw nor
      // overflow. "08" gives 8, while "-1", "4x" and "100" are refused.
      if (value.empty() || value.size() > 2 || value.find_first_not_of("0123456789") != std::string::npos ||
          std::stoul(value) > kiv::SealPool::kMaxWorkers)
        return false;
      o.sealWorkers = unsigned(std::stoul(value));
    } else return false;
  }
  return !o.accounts.empty() && !o.rpc.empty() && !o.access.empty();
}

// The allocation answers name the servers this process runs.
servicepeer::AllotEntry allotEntry(const std::string& domain, const std::vector<std::string>& addresses) {
  // One entry with one cluster, both named after the domain: two addresses give two servers inside
  // that single cluster.
  servicepeer::AllotEntry entry;
  entry.domain = domain;
  servicepeer::ClusterEntry cluster;
  cluster.name = domain;
  for (const std::string& address : addresses) {
    servicepeer::ServerAddress server;
    server.ip = address;
    server.udpport = kServicePort;
    cluster.addresses.push_back(server);
  }
  entry.clusters.push_back(cluster);
  return entry;
}

std::unique_ptr<servicepeer::ServicePeer> makePeer(const std::string& address, uint64_t seed,
                                                   unsigned sealWorkers) {
  servicepeer::PeerOptions options;
  options.sealWorkers = sealWorkers;
  options.address = address;
  options.port = kServicePort;
  options.seed = seed;
  // The address is captured by copy because the log function outlives this call.
  options.log = [address](const std::string& line) { std::cerr << "peer " << address << ": " << line << "\n"; };
  return std::make_unique<servicepeer::ServicePeer>(options);
}

}  // namespace

// Returns 2 for bad arguments, 1 when setup or running throws, and 0 after a stop signal.
int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    usage();
    return 2;
  }
  // A batch's buffers are made and freed together, some 100 KB at a time: the allocator
  // would give that memory back after each batch and fault it in again for the next.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // Blocks below 1 MiB now come from the heap, where the 64 MiB trim threshold above keeps freed
  // memory for the next batch, instead of being mapped and unmapped each time.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Done before any thread exists, because new threads inherit the mask. A thread without it could
  // receive the signal, whose default action ends the process before sigwait sees it.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    servicepeer::AccountStore store;
    store.loadFile(options.accounts);
    store.setAllot({allotEntry(options.rpcDomain, options.rpc), allotEntry(options.accessDomain, options.access)});
    servicepeer::RpcService rpc(store);

    // Held by pointer so that a peer stays at its address when the vector grows; the access
    // servers keep references to them.
    std::vector<std::unique_ptr<servicepeer::ServicePeer>> peers;
    // Counts on across both loops: two RPC servers and one access server get the seeds 1, 2 and 3.
    uint64_t seed = 1;
    for (const std::string& address : options.rpc) {
      peers.push_back(makePeer(address, seed++, options.sealWorkers));
      rpc.attach(*peers.back());
    }
    // Declared after the peers and the store, and therefore destroyed before them, as each server
    // refers to both.
    std::vector<std::unique_ptr<servicepeer::TunnelAccessServer>> accessServers;
    for (const std::string& address : options.access) {
      peers.push_back(makePeer(address, seed++, options.sealWorkers));
      accessServers.push_back(std::make_unique<servicepeer::TunnelAccessServer>(*peers.back(), store));
    }

    servicepeer::TunSink tun;
    if (!options.tun.empty()) tun.open(options.tun);
    for (auto& server : accessServers) {
      if (options.tun.empty())
        server->setSink(servicepeer::echoSink(*server));
      else
        tun.attach(*server);
      // Comes after the sink is set; tunnel packets arriving without a sink would be counted as
      // dropped.
      server->attach();
    }
    std::vector<std::unique_ptr<servicepeer::DnsResponder>> resolvers;
    for (const std::string& address : options.dns)
      resolvers.push_back(std::make_unique<servicepeer::DnsResponder>(address, options.dnsAnswer));
    // The peers start only now, when handlers and sinks are in place, so an early client does not
    // meet a half-built server.
    for (auto& peer : peers) peer->start();
    if (!options.tun.empty()) tun.start();

    // Written after everything has started, so a script can wait for it. The temporary stream
    // closes the file at the end of this statement.
    if (!options.readyFile.empty()) std::ofstream(options.readyFile) << "ready\n";
    std::printf("ready: %zu RPC and %zu access servers\n", options.rpc.size(), options.access.size());
    // Output to a pipe or file is buffered in blocks; without the flush a waiting reader would not
    // see the line until exit.
    std::fflush(stdout);

    int signal = 0;
    // Takes the blocked signal here in the main thread, so shutdown is ordinary code and not a
    // signal handler.
    sigwait(&stopSignals, &signal);

    // Goes from the outside in: first the device, then the access servers' tickers, then the
    // peers. The totals below are read after that.
    tun.stop();
    for (auto& server : accessServers) server->detach();
    for (auto& peer : peers) peer->stop();
    const servicepeer::TunSinkCounters c = tun.counters();
    std::printf("tun: to device %llu, from device %llu, unroutable %llu, dropped %llu\n",
                static_cast<unsigned long long>(c.toDevice), static_cast<unsigned long long>(c.fromDevice),
                static_cast<unsigned long long>(c.unroutable), static_cast<unsigned long long>(c.dropped));
    // The sessions are still there to report, because detach() keeps them and no ticker is left to
    // prune them.
    for (auto& server : accessServers) {
      for (const servicepeer::TunnelSessionStats& s : server->sessions()) {
        std::printf("session %llu uid %lld login %d: packets in %llu out %llu\n",
                    static_cast<unsigned long long>(s.sessionId), static_cast<long long>(s.uid), s.loginRet,
                    static_cast<unsigned long long>(s.packetsIn), static_cast<unsigned long long>(s.packetsOut));
      }
    }
    for (auto& resolver : resolvers)
      std::printf("dns %s: %llu queries\n", resolver->address().c_str(),
                  static_cast<unsigned long long>(resolver->queries()));
  } catch (const std::exception& e) {
    std::cerr << "harlune-tunnel-service: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
