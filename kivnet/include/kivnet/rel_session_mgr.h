// The reliable connections of one session: the stream control connection
// of channel 34, the plain message connection of channel 33, and the table of
// streams the server opens on channel 34. This client keeps no streams: every
// stream the server opens is answered with a close signal, and its id is then
// left alone for 30 s.
//
// How a session drives it (every list entry is one datagram or message):
// - channel 34 input: under mutex(), serverTcpInput(data, app, out); deliver
//   each of `app` on channel 34, send each of `out` on channel 34;
// - channel 33 input: channel33Connection()->input(...); deliver the messages
//   on channel 33, send the datagrams on channel 33;
// - every resend pass: update(out34, out33); send out34 on channel 34 and
//   out33 on channel 33.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "handles/scoped_handle.h"
#include "kivnet/rel_connection.h"

namespace kiv {

// The 18-byte close signal for a stream: a segment header alone with the
// stream's id as conv, cmd 5 and every other field 0.
std::string makeCloseSegment(uint32_t channelId);

class RelSessionMgr {
 public:
  using DatagramList = RelConnection::DatagramList;
  using LogCallback = RelConnection::LogCallback;

  static constexpr uint32_t kWindow = 1024;
  static constexpr size_t kChunkSize = 1400;
  static constexpr int64_t kClosedHoldSeconds = 30;
  static constexpr size_t kClosedExpiriesPerPass = 200;
  // Bounds on what a peer opening streams without end can make us hold.
  static constexpr size_t kClosedChannelsLimit = 4096;
  static constexpr size_t kPendingClosesLimit = 4096;

  explicit RelSessionMgr(uint64_t sessionId, RelConnection::Clock clock = nullptr);
  ~RelSessionMgr();
  RelSessionMgr(const RelSessionMgr&) = delete;
  RelSessionMgr& operator=(const RelSessionMgr&) = delete;

  // One datagram of channel 34: SignalPackets for the application go to
  // `application`, datagrams to send on channel 34 to `out`. 0, or -1 for an
  // undecodable datagram or a segment of a stream we do not keep.
  int serverTcpInput(const std::string& datagram, DatagramList& application, DatagramList& out);

  // The resend pass: retransmissions of every connection (channel 34's and the
  // streams' to `channel34Out`, channel 33's to `channel33Out`), then the
  // closed ids of 30 s or more are forgotten (at most 200 per pass).
  void update(DatagramList& channel34Out, DatagramList& channel33Out);

  std::shared_ptr<RelConnection> channel34Connection() const { return channel34Conn_; }
  std::shared_ptr<RelConnection> channel33Connection() const { return channel33Conn_; }

  // Recursive; a session takes it around serverTcpInput. Order: the session's
  // mutex, then this one, then a connection's.
  HANDLE mutex() const { return mutex_.get(); }
  void setLogCallback(LogCallback callback);

  size_t closedChannelCount() const;

 private:
  friend class RelSessionMgrInspector;  // tests

  void log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  uint64_t nowMs() const;
  void closeStream(uint32_t channelId, DatagramList& out);
  void recordClosed(uint32_t channelId);
  void removeStream(uint32_t channelId, DatagramList& application);
  void forwardMessages(const RelStreamAddress& address, const DatagramList& messages, DatagramList& application);
  void readSignals(const DatagramList& messages, DatagramList& application);
  void expireClosedChannels();

  // Set at construction and never changed (the connections lock themselves).
  const uint64_t sessionId_;
  const RelConnection::Clock clock_;
  const std::shared_ptr<RelConnection> channel34Conn_;
  const std::shared_ptr<RelConnection> channel33Conn_;
  const ScopedHandle mutex_;

  std::map<uint32_t, std::shared_ptr<RelConnection>> streams_;  // guarded by mutex_
  std::set<RelStreamAddress> streamAddresses_;                  // guarded by mutex_
  // Id -> second it was closed, and the same entries oldest first.
  std::map<uint32_t, int64_t> closedChannels_;            // guarded by mutex_
  std::deque<std::pair<int64_t, uint32_t>> closedOrder_;  // guarded by mutex_
  LogCallback logCallback_;                               // guarded by mutex_
};

}  // namespace kiv
