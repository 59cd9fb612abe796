// harlune-servicepeer: the service peer as a program, for manual runs and
// the demo. Runs until SIGINT or SIGTERM, then prints its counters.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "servicepeer/service_peer.h"

namespace {

void usage() {
  std::cerr << "usage: harlune-servicepeer --listen ADDR:PORT [--drop X] [--dup X] [--reorder X] [--seed N]\n"
               "  X is a fraction from 0 to 1, applied to both directions\n";
}

// strtod stops at the first character it cannot use: end == text means there was no number, and a
// character left at end means trailing text, as in "0.5x". NaN fails the range comparisons and is
// refused too. `out` is written even when the result is false, so the caller must test the result
// first.
bool parseFraction(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && out >= 0 && out <= 1;
}

bool parseListen(const std::string& text, std::string& address, uint16_t& port) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  address = text.substr(0, colon);
  char* end = nullptr;
  unsigned long value = std::strtoul(text.c_str() + colon + 1, &end, 10);
  if (end == text.c_str() + colon + 1 || *end != '\0' || value > 65535) return false;
  port = uint16_t(value);
  return !address.empty();
}

// The casts make the arguments match %llu whatever integer type a counter has. Since they then
// share one type, the compiler cannot notice a swapped pair: keep their order in step with the
// format string.
void printCounters(const servicepeer::PeerCounters& c) {
  std::printf(
      "datagrams in %llu out %llu; sessions %llu (expired %llu); calls %llu, one-way %llu; acks sent %llu; "
      "resends %llu; dropped %llu (not ours %llu, bad crc %llu, truncated %llu, wrong key %llu, duplicate %llu, "
      "unknown session %llu, malformed %llu); injected in drop %llu dup %llu reorder %llu, out drop %llu dup %llu "
      "reorder %llu\n",
      (unsigned long long)c.datagramsIn, (unsigned long long)c.datagramsOut, (unsigned long long)c.sessionsCreated,
      (unsigned long long)c.sessionsExpired, (unsigned long long)c.callsHandled, (unsigned long long)c.oneWayHandled,
      (unsigned long long)c.acksSent, (unsigned long long)c.resends, (unsigned long long)c.droppedTotal(),
      (unsigned long long)c.droppedNotOurs, (unsigned long long)c.droppedBadCrc,
      (unsigned long long)c.droppedTruncated, (unsigned long long)c.droppedWrongKey,
      (unsigned long long)c.droppedDuplicate, (unsigned long long)c.droppedUnknownSession,
      (unsigned long long)c.droppedMalformed, (unsigned long long)c.injectedDropIn,
      (unsigned long long)c.injectedDuplicateIn, (unsigned long long)c.injectedReorderIn,
      (unsigned long long)c.injectedDropOut, (unsigned long long)c.injectedDuplicateOut,
      (unsigned long long)c.injectedReorderOut);
}

}  // namespace

// Exits with 2 for a bad command line, 1 when the peer cannot start, and 0 after a stop signal.
int main(int argc, char** argv) {
  servicepeer::PeerOptions options;
  servicepeer::FaultConfig faults;
  bool listenGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Options come in pairs of name and value, so a name in last place is refused whatever it is.
    if (i + 1 >= argc) {
      usage();
      return 2;
    }
    const char* value = argv[++i];
    double fraction = 0;
    if (arg == "--listen") {
      if (!parseListen(value, options.address, options.port)) {
        std::cerr << "bad --listen value: " << value << "\n";
        return 2;
      }
      listenGiven = true;
    } else if (arg == "--drop" || arg == "--dup" || arg == "--reorder") {
      if (!parseFraction(value, fraction)) {
        std::cerr << "bad " << arg << " value: " << value << "\n";
        return 2;
      }
      // The pointer to member picks the field once for both directions: --drop 0.1 sets drop to
      // 0.1 inbound and outbound and leaves the other fractions alone.
      double servicepeer::DirectionFaults::*field = arg == "--drop"  ? &servicepeer::DirectionFaults::drop
                                                    : arg == "--dup" ? &servicepeer::DirectionFaults::duplicate
                                                                     : &servicepeer::DirectionFaults::reorder;
      faults.inbound.*field = fraction;
      faults.outbound.*field = fraction;
    } else if (arg == "--seed") {
      char* end = nullptr;
      faults.seed = std::strtoull(value, &end, 10);
      if (end == value || *end != '\0') {
        std::cerr << "bad --seed value: " << value << "\n";
        return 2;
      }
      // One number seeds both the peer and the fault injection; without --seed each keeps its
      // default.
      options.seed = faults.seed;
    } else {
      usage();
      return 2;
    }
  }
  if (!listenGiven) {
    usage();
    return 2;
  }

  // Block the stop signals before the peer's thread exists, so that only
  // sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // A new thread inherits the signal mask of the thread that creates it, which is why this must
  // come before start(). sigwait also needs its signals blocked, or their default action would end
  // the program.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  options.log = [](const std::string& line) { std::cerr << "servicepeer: " << line << "\n"; };
  servicepeer::ServicePeer peer(options);
  peer.setFaults(faults);
  try {
    peer.start();
  } catch (const std::exception& e) {
    std::cerr << "harlune-servicepeer: " << e.what() << "\n";
    return 1;
  }
  std::printf("listening on %s:%u\nservice key %s\n", peer.address().c_str(), unsigned(peer.port()),
              peer.publicKeyBase64().c_str());
  // stdout is fully buffered when it goes to a pipe or a file, so without the flush a script
  // waiting for the address and key would see nothing until the program ends.
  std::fflush(stdout);

  int signal = 0;
  // No signal handler is involved: the main thread sleeps here and goes on as ordinary code, so it
  // may stop the peer and print.
  sigwait(&stopSignals, &signal);
  peer.stop();
  printCounters(peer.counters());
  return 0;
}
