/*
 * Checks how RelSessionMgr routes the server's datagrams: to the control connection, to a stream
 * it knows, or into a refusal for a stream it does not know. Fixture::input() feeds the manager,
 * which puts data for the application in app and datagrams for the server in out; exchange()
 * passes out to a real RelConnection playing the server and feeds its answers back. Closes of
 * streams travel as messages inside the control connection, so they are acknowledged and resent
 * like other data. The tests also follow the table of recently closed ids, whose entries age by
 * the shared clock and are removed by update() or by the size limit.
 */
#include "kivnet/rel_session_mgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kivnet/signal_packet.h"
#include "rel_test_support.h"

using kiv::RelConnection;
using kiv::RelConnectionInspector;
using kiv::RelSegment;
using kiv::RelSessionMgr;
using kiv::SignalPacket;
using reltest::only;
using reltest::segmentBytes;

namespace kiv {

class RelSessionMgrInspector {
 public:
  // Fills both tables, since closing a stream is expected to empty both. The stream's address must
  // be set beforehand, because it is copied into the set here.
  static void addStream(RelSessionMgr& mgr, const std::shared_ptr<RelConnection>& stream) {
    mgr.streams_[stream->channelId()] = stream;
    mgr.streamAddresses_.insert(stream->streamAddress());
  }
  static size_t streams(const RelSessionMgr& mgr) { return mgr.streams_.size(); }
  static size_t streamAddresses(const RelSessionMgr& mgr) { return mgr.streamAddresses_.size(); }
};

}  // namespace kiv

namespace {

using kiv::RelSessionMgrInspector;

// Builds the signal bytes the application should see: a 14-byte big-endian header, then the data.
// Type 243 becomes 00 F3. The segment headers inside the connections are little-endian, so the two
// layouts must not be mixed.
std::string signal(uint32_t a, uint32_t b, uint16_t c, uint16_t d, uint16_t type, const std::string& data = "") {
  std::string bytes;
  for (uint32_t v : {a, b})
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(char(v >> s));
  for (uint16_t v : {c, d, type}) {
    bytes.push_back(char(v >> 8));
    bytes.push_back(char(v));
  }
  return bytes + data;
}

// The manager and the server's end of its control connection, with every
// datagram between them handed over at once.
struct Fixture {
  // Declared first because mgr and server are built with clock.fn(); sharing it lets one
  // assignment age both ends.
  reltest::ManualClock clock;
  RelSessionMgr mgr{77, clock.fn()};
  RelConnection server{99, 0, clock.fn()};  // the server's control connection
  std::vector<std::string> app;
  std::vector<std::string> out;
  std::vector<std::string> serverGot;  // messages the server's control connection delivered
  std::vector<std::string> logs;

  Fixture() {
    server.setWindows(1024, 1024, 1024);
    // The callback keeps a pointer to this fixture, so the fixture must stay where it was built.
    mgr.setLogCallback([this](const std::string& line) { logs.push_back(line); });
  }

  int input(const std::string& datagram) { return mgr.serverTcpInput(datagram, app, out); }

  // Hands what the manager sent to the server and the server's answers back.
  void exchange() {
    while (!out.empty()) {
      std::vector<std::string> toServer;
      // input() below appends to out, so the batch is moved aside before it is walked. The loop
      // ends once a round leads to no further datagram from the manager.
      toServer.swap(out);
      for (const std::string& d : toServer) {
        std::vector<std::string> answers;
        bool closed = false;
        server.input(d.data(), d.size(), serverGot, answers, closed);
        for (const std::string& a : answers) input(a);
      }
    }
  }

  // A message of the server on the control connection.
  void serverSends(const std::string& message) {
    std::vector<std::string> datagrams;
    server.send(message.data(), int(message.size()), datagrams);
    for (const std::string& d : datagrams) EXPECT_EQ(input(d), 0);
  }

  bool logged(const std::string& text) const {
    for (const std::string& line : logs)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST(RelSessionMgr, CloseSignalBytes) {
  // The channel id in little-endian order, the close command 5, then zeros for the other fields:
  // 18 bytes, a bare segment header.
  EXPECT_EQ(kiv::makeCloseSegment(7), std::string("\x07\0\0\0\x05", 5) + std::string(13, '\0'));
}

TEST(RelSessionMgr, FixedConnectionProfiles) {
  Fixture f;
  // Both connections use channel id 0, so their segments cannot be told apart by id; they have to
  // be kept on separate channels.
  for (const auto& c : {f.mgr.channel34Connection(), f.mgr.channel33Connection()}) {
    EXPECT_EQ(RelConnectionInspector::sndWnd(*c), 1024u);
    EXPECT_EQ(RelConnectionInspector::rcvWnd(*c), 1024u);
    EXPECT_EQ(RelConnectionInspector::rmtWnd(*c), 1024u);
    EXPECT_EQ(c->channelId(), 0u);
    EXPECT_EQ(c->sessionId(), 77u);
  }
  // Channel 34 runs the slower profile with a 50 ms minimum resend time. Channel 33 resends after
  // three skips and may go down to 30 ms.
  EXPECT_FALSE(RelConnectionInspector::nodelay(*f.mgr.channel34Connection()));
  EXPECT_EQ(RelConnectionInspector::minRto(*f.mgr.channel34Connection()), 50);
  EXPECT_TRUE(RelConnectionInspector::nodelay(*f.mgr.channel33Connection()));
  EXPECT_EQ(RelConnectionInspector::fastResend(*f.mgr.channel33Connection()), 3u);
  EXPECT_EQ(RelConnectionInspector::minRto(*f.mgr.channel33Connection()), 30);
}

TEST(RelSessionMgr, AServerOpenedStreamIsClosedAndLeftAloneFor30Seconds) {
  Fixture f;
  // No stream 7 exists, so the data is refused with -1. The reply is a data segment of the control
  // connection, id 0, whose 18-byte payload is itself the close segment for stream 7.
  EXPECT_EQ(f.input(segmentBytes(7, kiv::kRelCmdData, 0, 0, "hello")), -1);
  ASSERT_EQ(f.out.size(), 1u);
  RelSegment carrier = only(f.out[0]);
  EXPECT_EQ(carrier.conv, 0u);
  EXPECT_EQ(carrier.cmd, kiv::kRelCmdData);
  EXPECT_EQ(carrier.len, 18);
  EXPECT_EQ(carrier.data, kiv::makeCloseSegment(7));
  EXPECT_TRUE(f.app.empty());
  f.exchange();
  EXPECT_EQ(f.serverGot, std::vector<std::string>{kiv::makeCloseSegment(7)});

  // Within 30 s further segments of the stream are answered with nothing.
  f.clock.now += 29999;
  EXPECT_EQ(f.input(segmentBytes(7, kiv::kRelCmdData, 1, 0, "again")), -1);
  EXPECT_TRUE(f.out.empty());
  std::vector<std::string> out34, out33;
  f.mgr.update(out34, out33);
  EXPECT_EQ(f.mgr.closedChannelCount(), 1u);

  // At exactly 30000 ms update() drops the id, and the next segment of the stream is treated as
  // new and closed again.
  f.clock.now += 1;
  f.mgr.update(out34, out33);
  EXPECT_EQ(f.mgr.closedChannelCount(), 0u);
  EXPECT_EQ(f.input(segmentBytes(7, kiv::kRelCmdData, 2, 0, "later")), -1);
  ASSERT_EQ(f.out.size(), 1u);
  EXPECT_EQ(only(f.out[0]).data, kiv::makeCloseSegment(7));
}

TEST(RelSessionMgr, ShortDatagramIsRefused) {
  Fixture f;
  // Ten bytes cannot hold the 18-byte header, so the datagram is dropped before any connection
  // sees it.
  EXPECT_EQ(f.input(std::string(10, '\x07')), -1);
  EXPECT_TRUE(f.out.empty());
  EXPECT_TRUE(f.app.empty());
  EXPECT_TRUE(f.logged("drop invalid serverTcpInput data,size=10"));
}

TEST(RelSessionMgr, ControlMessagesAreReadAsCloseSignals) {
  Fixture f;
  // Neither message matches a stream: ten bytes are too short for a close segment, and 1234 is not
  // open. Both are still valid control data, so input() returns 0 and the outcome shows only in
  // the log.
  f.serverSends(std::string(10, 'z'));
  f.serverSends(kiv::makeCloseSegment(1234));
  // The server's messages are acknowledged in the same calls.
  ASSERT_EQ(f.out.size(), 2u);
  EXPECT_EQ(only(f.out[0]).cmd, kiv::kRelCmdAck);
  EXPECT_EQ(only(f.out[1]).cmd, kiv::kRelCmdAck);
  EXPECT_TRUE(f.app.empty());
  EXPECT_TRUE(f.logged("decode signalPacket Failed,closePacket=10"));
  EXPECT_TRUE(f.logged("signal  closePacket,channelId=1234"));
}

TEST(RelSessionMgr, StreamDataAndClosesReachTheApplication) {
  Fixture f;
  auto stream = std::make_shared<RelConnection>(77, 9, f.clock.fn());
  stream->setStreamAddress({0x01020304, 0x05060708, 0x090A, 0x0B0C});
  RelSessionMgrInspector::addStream(f.mgr, stream);

  // The server's end of the stream.
  RelConnection peer(99, 9, f.clock.fn());
  std::string message(3000, '\0');
  // 31 is odd, so the pattern repeats only every 256 bytes. The pieces start at 0, 1400 and 2800,
  // which are 0, 120 and 240 within it, so swapped pieces would not compare equal.
  for (size_t i = 0; i < message.size(); ++i) message[i] = char(i * 31);
  std::vector<std::string> datagrams;
  peer.send(message.data(), int(message.size()), datagrams);
  for (const std::string& d : datagrams) EXPECT_EQ(f.input(d), 0);
  // The joined message is cut anew for the application, at 1400 bytes: 1400 + 1400 + 200 = 3000.
  // Each piece gets its own copy of the address header.
  ASSERT_EQ(f.app.size(), 3u);
  const std::string header = signal(0x01020304, 0x05060708, 0x090A, 0x0B0C, SignalPacket::kTypeData);
  EXPECT_EQ(f.app[0], header + message.substr(0, 1400));
  EXPECT_EQ(f.app[1], header + message.substr(1400, 1400));
  EXPECT_EQ(f.app[2], header + message.substr(2800));

  // The server's close of the stream: a close signal to the application,
  // the stream gone, our own close signal on the control connection.
  f.app.clear();
  f.out.clear();
  // The three data segments used numbers 0 to 2, so the close must be number 3 to take effect at
  // once.
  EXPECT_EQ(f.input(segmentBytes(9, kiv::kRelCmdClose, 3, 0)), 0);
  EXPECT_EQ(f.app, std::vector<std::string>{signal(0x01020304, 0x05060708, 0x090A, 0x0B0C, 243)});
  EXPECT_EQ(RelSessionMgrInspector::streams(f.mgr), 0u);
  EXPECT_EQ(RelSessionMgrInspector::streamAddresses(f.mgr), 0u);
  EXPECT_EQ(f.mgr.closedChannelCount(), 1u);
  f.exchange();
  EXPECT_EQ(f.serverGot, std::vector<std::string>{kiv::makeCloseSegment(9)});

  // A close signal on the control connection for a stream we keep.
  auto other = std::make_shared<RelConnection>(77, 11, f.clock.fn());
  RelSessionMgrInspector::addStream(f.mgr, other);
  f.app.clear();
  f.serverSends(kiv::makeCloseSegment(11));
  EXPECT_EQ(f.app, std::vector<std::string>{signal(0, 0, 0, 0, 243)});
  EXPECT_EQ(RelSessionMgrInspector::streams(f.mgr), 0u);
}

TEST(RelSessionMgr, ClosedIdsAreForgottenOldestFirst) {
  Fixture f;
  for (uint32_t id = 100; id < 600; ++id) f.input(segmentBytes(id, 1, 0, 0, "x"));
  f.clock.now += 20000;
  f.input(segmentBytes(5, 1, 0, 0, "x"));  // a young entry with the lowest id
  // The 500 ids from 100 to 599 are now 30 s old, while id 5 is only 10 s old. Walking the table
  // by id would meet the young entry first; expiry has to go by age.
  f.clock.now += 10000;
  std::vector<std::string> out34, out33;
  // One update() forgets at most 200 ids, so 501 falls to 301, 101 and 1. The last 1 is id 5,
  // which a further update() must leave alone.
  for (size_t expected : {301u, 101u, 1u, 1u}) {
    f.mgr.update(out34, out33);
    EXPECT_EQ(f.mgr.closedChannelCount(), expected);
  }
  f.clock.now += 20000;
  f.mgr.update(out34, out33);
  EXPECT_EQ(f.mgr.closedChannelCount(), 0u);
}

TEST(RelSessionMgr, AFloodOfStreamsHoldsBoundedState) {
  // A server that never acknowledges: close signals stop once enough wait.
  Fixture silent;
  // Without exchange() nothing acknowledges the close signals, so they would pile up in the
  // control connection if their number were not limited.
  for (uint32_t id = 1; id <= 50000; ++id) silent.input(segmentBytes(id, 1, 0, 0, "x"));
  EXPECT_LE(silent.mgr.closedChannelCount(), RelSessionMgr::kClosedChannelsLimit);
  EXPECT_LE(silent.mgr.channel34Connection()->waitingSegments(), RelSessionMgr::kPendingClosesLimit);
  EXPECT_TRUE(silent.logged("close signals unacknowledged"));

  // A server that acknowledges: every stream is closed, the table stays
  // bounded, and an id pushed out of it is closed again.
  Fixture f;
  // Three times the limit forces old ids out. The clock stands still in this test, so none of them
  // leaves because of its age.
  const uint32_t streams = 3 * uint32_t(RelSessionMgr::kClosedChannelsLimit);
  for (uint32_t id = 1; id <= streams; ++id) {
    f.input(segmentBytes(id, 1, 0, 0, "x"));
    f.exchange();
    ASSERT_LE(f.mgr.closedChannelCount(), RelSessionMgr::kClosedChannelsLimit);
  }
  ASSERT_EQ(f.serverGot.size(), size_t(streams));
  EXPECT_EQ(f.serverGot.back(), kiv::makeCloseSegment(streams));
  EXPECT_EQ(f.mgr.channel34Connection()->waitingSegments(), 0u);
  // Id 1 was pushed out long ago, so its next segment earns a fresh close even though 30 s have
  // not passed.
  f.input(segmentBytes(1, 1, 1, 0, "x"));
  f.exchange();
  EXPECT_EQ(f.serverGot.back(), kiv::makeCloseSegment(1));
}

TEST(RelSessionMgr, UpdateSendsEachConnectionsDatagramsOnItsChannel) {
  Fixture f;
  f.input(segmentBytes(7, 1, 0, 0, "x"));  // a close signal waits on channel 34
  std::vector<std::string> unused;
  // The first transmission goes into unused, and that of the close signal is already in f.out, so
  // what update() returns below is the resend of both.
  f.mgr.channel33Connection()->send("m", 1, unused);
  std::vector<std::string> out34, out33;
  // Long enough for both unacknowledged segments to be due again under either profile.
  f.clock.now += 5000;
  f.mgr.update(out34, out33);
  ASSERT_EQ(out34.size(), 1u);
  EXPECT_EQ(only(out34[0]).data, kiv::makeCloseSegment(7));
  ASSERT_EQ(out33.size(), 1u);
  EXPECT_EQ(only(out33[0]).data, "m");

  // Channel 33 input goes straight to its connection.
  std::vector<std::string> delivered, out;
  bool closed = false;
  std::string datagram = segmentBytes(0, 1, 0, 0, "to the tunnel");
  f.mgr.channel33Connection()->input(datagram.data(), datagram.size(), delivered, out, closed);
  EXPECT_EQ(delivered, std::vector<std::string>{"to the tunnel"});
}
