// A minimal client of the session protocol built from the codecs alone, to
// drive the service peer packet by packet: it does only what a test tells it.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kivnet/aes_cbc.h"
#include "kivnet/control_bodies.h"
#include "kivnet/packet_header.h"
#include "kivnet/seq_counter.h"

namespace servicepeer_test {

struct ReceivedPacket {
  uint8_t channel = 0;
  kiv::udpcomm::UdpPacketHeader header;
  std::string fields;  // after the sealed u32 seqId, or the plain body
  std::string raw;     // the control packet as it came
  std::string datagram;  // the datagram, outer layer included
};

struct Answer {
  uint8_t cmd = 0;  // 6, 16 or 23 (the unfragmented kind)
  std::string bytes;
  std::vector<uint32_t> seqIds;  // of the packets that carried it
  uint32_t firstSeqId = 0;       // from the last fragment
};

class ScriptedClient {
 public:
  explicit ScriptedClient(uint16_t peerPort, std::string serverKey = std::string());
  ~ScriptedClient();
  ScriptedClient(const ScriptedClient&) = delete;
  ScriptedClient& operator=(const ScriptedClient&) = delete;

  // Continues from a new socket (a new local port), as a client that moved.
  void rebind();
  std::string localAddress() const;  // "127.0.0.1:port"

  const std::string& publicKey() const { return publicKey_; }
  const std::string& sessionKey() const { return sessionKey_; }
  uint64_t sessionId() const { return sessionId_; }
  // For tests that run the key exchange by hand.
  void useSession(uint64_t sessionId) { sessionId_ = sessionId; }
  uint32_t nextSeq() { return seq_.next(); }

  // The init packet for `seqId` under the client's key pair and `serverKey`.
  std::string initPacket(uint32_t seqId) const;
  // Sends an init and waits for the answer; acknowledges it. 0 on time-out.
  uint64_t handshake(int timeoutMs = 2000);

  // Sends a call as the client does: one 4 (5) packet, or 7/8 (9/10)
  // fragments of at most 1300 bytes. Returns the reqId.
  uint32_t sendCall(const std::string& method, const std::string& param, bool oneWay = false);
  // Waits for the answer to reqId, acknowledging every packet that asks for
  // it (unless acks are off). Other packets are kept in `others`.
  std::optional<Answer> awaitAnswer(uint32_t reqId, int timeoutMs = 3000);

  void sendAck(const std::vector<kiv::udpcomm::AckRange>& ranges);
  void sendSealed(uint8_t cmd, uint32_t seqId, const std::string& fields);
  void sendControl(const std::string& packet);  // wraps it in the outer layer
  void sendRaw(const std::string& datagram);
  void setAcking(bool on) { acking_ = on; }

  // The next packet, acknowledging it when the client would. Packets that do
  // not decode are counted in `undecodable`.
  std::optional<ReceivedPacket> receive(int timeoutMs);
  // The seqIds the peer acknowledged so far.
  const std::vector<kiv::udpcomm::AckRange>& acksSeen() const { return acksSeen_; }
  bool acknowledged(uint32_t seqId) const;

  std::vector<ReceivedPacket> others;
  size_t undecodable = 0;

 private:
  std::string sealedPacket(uint8_t cmd, uint32_t seqId, const std::string& fields);

  int fd_ = -1;
  sockaddr_in peer_{};
  std::string serverKey_;
  std::string secretKey_;
  std::string publicKey_;
  std::string sessionKey_;
  kiv::AesCbcCipher cipher_;
  kiv::udpcomm::SeqIdCounter seq_;
  uint64_t sessionId_ = 0;
  bool acking_ = true;
  std::vector<kiv::udpcomm::AckRange> acksSeen_;
  // Fragments of answers, by reqId.
  std::map<uint32_t, std::map<uint32_t, std::string>> fragments_;
};

}  // namespace servicepeer_test
