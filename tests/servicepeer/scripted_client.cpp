/*
 * Plays the client side of a session over one loopback UDP socket. Outgoing fields are sealed
 * under the session key, given a header, wrapped in the outer layer and sent. Incoming datagrams
 * go through receive, which undoes those steps, records the peer's acknowledgements and sends its
 * own, and both handshake and awaitAnswer are loops around it. No thread runs here, so nothing is
 * read or acknowledged until a test calls one of these. A session id must be set, by handshake or
 * useSession, before sealed packets can name the session.
 */
#include "scripted_client.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "kivnet/command_types.h"
#include "kivnet/compression.h"
#include "kivnet/control_seal.h"
#include "kivnet/outer_layer.h"
#include "kivnet/pack.h"
#include "test_service_key.h"

namespace servicepeer_test {

using namespace kiv;
using namespace kiv::udpcomm;

namespace {

constexpr uint8_t kNetType = 3;
constexpr size_t kSlice = 1300;

bool isAnswerKind(uint8_t cmd) {
  return cmd == cmdtype::kResponse || cmd == cmdtype::kFailure || cmd == cmdtype::kFinalResponse;
}

// Gives 0 for whatever is not an answer fragment, whole answers included, so awaitAnswer asks
// isAnswerKind first and sets aside what yields 0 here.
uint8_t unfragmentedKind(uint8_t cmd) {
  switch (cmd) {
    case cmdtype::kResponseFragment:
    case cmdtype::kResponseLastFragment:
      return cmdtype::kResponse;
    case cmdtype::kFailureFragment:
    case cmdtype::kFailureLastFragment:
      return cmdtype::kFailure;
    case cmdtype::kFinalResponseFragment:
    case cmdtype::kFinalResponseLastFragment:
      return cmdtype::kFinalResponse;
    default:
      return 0;
  }
}

}  // namespace

ScriptedClient::ScriptedClient(uint16_t peerPort, std::string serverKey) : seq_(1000) {
  // A repeated sodium_init returns 1, not an error, so one process can create several clients.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init");
  // The length is explicit because a raw key may contain zero bytes. A key passed in must have 32
  // bytes too, as initPacket reads that many.
  serverKey_ = serverKey.empty() ? std::string(reinterpret_cast<const char*>(servicepeer::kTestServicePublicKey), 32)
                                 : serverKey;
  secretKey_.resize(32);
  randombytes_buf(&secretKey_[0], 32);
  publicKey_.resize(32);
  crypto_scalarmult_curve25519_base(reinterpret_cast<unsigned char*>(&publicKey_[0]),
                                    reinterpret_cast<const unsigned char*>(secretKey_.data()));
  static const char hex[] = "0123456789ABCDEF";
  // The 32 hex characters are themselves the key bytes and are never decoded to 16. The init block
  // carries the same text, so both ends key their cipher alike.
  for (int i = 0; i < 32; ++i) sessionKey_ += hex[randombytes_uniform(16)];
  cipher_.setKey(sessionKey_.data(), sessionKey_.size());
  seq_ = SeqIdCounter(1 + randombytes_uniform(100000));

  rebind();
  peer_.sin_family = AF_INET;
  peer_.sin_port = htons(peerPort);
  peer_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
}

// The new socket is bound while the old one is still open, so the port is sure to differ, and a
// failure leaves the old socket in use. Keys, session id and counter carry over; datagrams still
// queued on the old socket are lost.
void ScriptedClient::rebind() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  int size = 8 * 1024 * 1024;
  // Forcing the size needs a privilege. The result is not checked, so without it the socket keeps
  // its default buffer.
  setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string ScriptedClient::localAddress() const {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
  return "127.0.0.1:" + std::to_string(ntohs(local.sin_port));
}

ScriptedClient::~ScriptedClient() {
  if (fd_ >= 0) ::close(fd_);
}

std::string ScriptedClient::initPacket(uint32_t seqId) const {
  std::string shared(32, '\0');
  // A nonzero result means the peer key led to an all-zero shared secret, which must not be used
  // for sealing.
  if (crypto_scalarmult_curve25519(reinterpret_cast<unsigned char*>(&shared[0]),
                                   reinterpret_cast<const unsigned char*>(secretKey_.data()),
                                   reinterpret_cast<const unsigned char*>(serverKey_.data())) != 0)
    throw std::runtime_error("X25519");
  std::string block = writeInitBlock(InitBlock{serverKey_, sessionKey_, "device-1", "Dostrel"});
  // The seqId goes into the sealing as well as the header below, so both must be given the same
  // value.
  InitPacketBody body{serverKey_, publicKey_, sealInitBlock(shared, seqId, block)};
  UdpPacketHeader h;
  h.seqId = seqId;
  h.netType = headerNetTypeFor(cmdtype::kSessionInit, kNetType);
  h.cmdType = cmdtype::kSessionInit;
  return plainControlPacket(h, writeInitPacketBody(body));
}

// The init is sent once and not repeated. Packets other than the matching answer are dropped while
// waiting, not kept in others.
uint64_t ScriptedClient::handshake(int timeoutMs) {
  uint32_t initSeq = seq_.next();
  sendControl(initPacket(initSeq));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    auto p = receive(50);
    if (!p || p->header.cmdType != cmdtype::kInitAnswer) continue;
    PackReader reader(p->fields);
    InitAnswerFields a = readInitAnswerFields(reader);
    // The echoed key and init seqId tie the answer to this very init, so a late answer to an
    // earlier one is passed over.
    if (a.sessionId != p->header.sessionId || a.clientKeyEcho != publicKey_ || a.initSeqId != initSeq) continue;
    // Must be set before sendAck, which puts it in the header. This acknowledgement goes out even
    // when acking is off.
    sessionId_ = a.sessionId;
    sendAck({AckRange{p->header.seqId, p->header.seqId}});
    return sessionId_;
  }
  return 0;
}

std::string ScriptedClient::sealedPacket(uint8_t cmd, uint32_t seqId, const std::string& fields) {
  UdpPacketHeader h;
  h.seqId = seqId;
  h.netType = headerNetTypeFor(cmd, kNetType);
  h.cmdType = cmd;
  h.sessionId = sessionId_;
  return sealedControlPacket(cipher_, h, fields);
}

void ScriptedClient::sendSealed(uint8_t cmd, uint32_t seqId, const std::string& fields) {
  sendControl(sealedPacket(cmd, seqId, fields));
}

uint32_t ScriptedClient::sendCall(const std::string& method, const std::string& param, bool oneWay) {
  std::string body = buildCallBody(method, param);
  uint32_t reqId = seq_.next();
  // A body of 1299 bytes gives 1 and goes out whole; 1300 gives 2, the last fragment being empty;
  // 2700 gives 3, with slices of 1300, 1300 and 100.
  size_t count = body.size() / kSlice + 1;
  if (count == 1) {
    sendSealed(oneWay ? cmdtype::kOneWay : cmdtype::kRequest, reqId,
               writePayloadFields(PayloadFields{reqId, 0, body}, false));
    return reqId;
  }
  std::vector<uint32_t> seqs;
  // Fragments have seqIds of their own, apart from the reqId. They are drawn together before
  // sending so that they form one run, whose first the last fragment reports.
  for (size_t i = 0; i < count; ++i) seqs.push_back(seq_.next());
  for (size_t i = 0; i < count; ++i) {
    bool last = i + 1 == count;
    uint8_t cmd = oneWay ? (last ? cmdtype::kOneWayLastFragment : cmdtype::kOneWayFragment)
                         : (last ? cmdtype::kRequestLastFragment : cmdtype::kRequestFragment);
    std::string slice = i * kSlice < body.size() ? body.substr(i * kSlice, kSlice) : std::string();
    // The client's fragment layout: u32 reqId, [u32 first], u32 n, slice.
    PayloadFields f{reqId, last ? seqs.front() : 0, slice};
    sendSealed(cmd, seqs[i], writePayloadFields(f, last));
  }
  return reqId;
}

void ScriptedClient::sendAck(const std::vector<AckRange>& ranges) {
  sendSealed(cmdtype::kAck, seq_.next(), writeAckFields(ranges));
}

// The leading zero byte is the channel that receive checks for on the way back.
void ScriptedClient::sendControl(const std::string& packet) { sendRaw(ShufPacket(std::string(1, '\0') + packet)); }

void ScriptedClient::sendRaw(const std::string& datagram) {
  ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_);
}

// Looks through ranges that receive has gathered, both ends included, so an acknowledgement still
// waiting in the socket does not count.
bool ScriptedClient::acknowledged(uint32_t seqId) const {
  for (const AckRange& r : acksSeen_)
    if (seqId >= r.begin && seqId <= r.end) return true;
  return false;
}

// Returns nothing on a time-out, a socket error or a packet that fails to decode; only the last
// raises undecodable.
std::optional<ReceivedPacket> ScriptedClient::receive(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
  // Larger than any UDP payload, so a datagram is never cut short.
  std::string buffer(65536, '\0');
  ssize_t n = ::recv(fd_, &buffer[0], buffer.size(), 0);
  if (n <= 0) return std::nullopt;
  buffer.resize(size_t(n));
  ReceivedPacket out;
  out.datagram = buffer;
  try {
    std::string data = DeShufPacket(buffer);
    if (data.size() < 4) {
      ++undecodable;
      return std::nullopt;
    }
    out.channel = uint8_t(data[0]);
    out.raw = data.substr(1);
    // Packets of other channels are returned with raw filled in, but header and fields left at
    // their defaults.
    if (out.channel != 0) return out;
    PackReader reader(out.raw);
    out.header = UdpPacketHeader::read(reader);
    uint8_t cmd = out.header.cmdType;
    if (!cmdtype::isSealedOnReceipt(cmd)) {
      out.fields.assign(reinterpret_cast<const char*>(reader.current()), reader.remaining());
    } else {
      uint32_t decoded = 0;
      if (!unsealBody(cipher_, out.header.seqId, reader.current(), reader.remaining(), out.fields, decoded)) {
        ++undecodable;
        return std::nullopt;
      }
    }
    if (cmd == cmdtype::kAck) {
      PackReader ackReader(out.fields);
      for (const AckRange& r : readAckFields(ackReader)) acksSeen_.push_back(r);
    }
    if (acking_ && cmdtype::isAckedOnReceipt(cmd)) sendAck({AckRange{out.header.seqId, out.header.seqId}});
  } catch (...) {
    ++undecodable;
    return std::nullopt;
  }
  return out;
}

// Answers to other requests go to others, which is not searched here. A test that awaits replies
// out of order must look there itself.
std::optional<Answer> ScriptedClient::awaitAnswer(uint32_t reqId, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    auto p = receive(20);
    if (!p) continue;
    uint8_t cmd = p->header.cmdType;
    PackReader reader(p->fields);
    if (isAnswerKind(cmd)) {
      PayloadFields f = readPayloadFields(reader, false);
      if (f.reqId != reqId) {
        others.push_back(*p);
        continue;
      }
      return Answer{cmd, decompressPayload(f.payload), {p->header.seqId}, 0};
    }
    uint8_t kind = unfragmentedKind(cmd);
    if (kind == 0) {
      others.push_back(*p);
      continue;
    }
    bool last = cmdtype::isLastFragment(cmd);
    PayloadFields f = readPayloadFields(reader, last);
    if (f.reqId != reqId) {
      others.push_back(*p);
      continue;
    }
    // Slices are kept across calls, so a wait that timed out can be taken up again. Keying by
    // seqId sorts them and lets a repeated fragment overwrite itself.
    auto& slices = fragments_[reqId];
    slices[p->header.seqId] = f.payload;
    if (last) slices[0] = std::to_string(f.firstSeqId);  // seq 0 is never used: it keeps the first seqId
    auto firstIt = slices.find(0);
    if (firstIt == slices.end()) continue;
    uint32_t first = uint32_t(std::stoul(firstIt->second));
    uint32_t lastSeq = slices.rbegin()->first;
    // The entry at 0 is not a slice, hence the minus one. With first 40 and last 42, three slices
    // are needed; if 42 arrives first, 1 differs from 3 and the wait goes on.
    if (slices.size() - 1 != size_t(lastSeq - first + 1)) continue;
    Answer a;
    a.cmd = kind;
    a.firstSeqId = first;
    std::string joined;
    for (auto& [seq, slice] : slices) {
      if (seq == 0) continue;
      joined += slice;
      a.seqIds.push_back(seq);
    }
    // This ends the life of slices, so everything needed from it has been copied by now.
    fragments_.erase(reqId);
    // Decompression takes the joined bytes, since a single slice is not a whole payload.
    a.bytes = decompressPayload(joined);
    return a;
  }
  return std::nullopt;
}

}  // namespace servicepeer_test
