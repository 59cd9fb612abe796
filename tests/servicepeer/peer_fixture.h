// A running peer with an "echo" method, and helpers to wait for its counters.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "scripted_client.h"
#include "servicepeer/service_peer.h"

namespace servicepeer_test {

class PeerTest : public ::testing::Test {
 protected:
  void SetUp() override { startPeer(servicepeer::PeerOptions()); }
  void TearDown() override { peer->stop(); }

  void startPeer(servicepeer::PeerOptions options) {
    if (peer) peer->stop();
    peer = std::make_unique<servicepeer::ServicePeer>(std::move(options));
    peer->registerHandler("echo", [](const servicepeer::CallContext&, const std::string& param) {
      return servicepeer::CallReply::response(param);
    });
    peer->start();
  }

  std::unique_ptr<ScriptedClient> connectedClient() {
    auto client = std::make_unique<ScriptedClient>(peer->port());
    uint64_t id = client->handshake();
    EXPECT_NE(id, 0u);
    // Once the peer has the acknowledgement of its init answer, nothing of
    // the handshake is still in flight.
    EXPECT_TRUE(eventually([&] {
      for (const auto& s : peer->sessions())
        if (s.sessionId == id) return s.unacknowledged == 0;
      return false;
    }));
    return client;
  }

  // Waits until `done` holds, asking again after each pass of the peer that
  // moved anything, or until `timeoutMs` passes.
  bool eventually(const std::function<bool()>& done, int timeoutMs = 2000) const {
    return peer->waitUntil(done, timeoutMs);
  }

  std::unique_ptr<servicepeer::ServicePeer> peer;
};

inline std::string randomBytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x);
  }
  return s;
}

}  // namespace servicepeer_test
