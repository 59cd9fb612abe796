// A server for tests that must control every packet a session receives: it
// reads what the client sends (opening the init block with its own key) and
// sends exactly what the test asks for, nothing by itself.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "kivnet/control_bodies.h"
#include "kivnet/packet_header.h"
#include "kivnet/seq_counter.h"
#include "session_test_support.h"

namespace kivtest {

struct ClientPacket {
  kiv::udpcomm::UdpPacketHeader header;
  std::string fields;  // the unsealed fields (after the seqId), or the plain body
  Clock::time_point at;
  SOCKADDR_IN from{};  // where the client sent it from
};

class ScriptedServer {
 public:
  // Listens on `address` (an IPv4 address of this machine's, or of the calling thread's network
  // namespace).
  explicit ScriptedServer(const char* address = "127.0.0.1");
  ~ScriptedServer();

  uint16_t port() const { return port_; }
  const std::string& publicKey() const { return publicKey_; }

  // The next control packet from the client; false when none came in time.
  // A time-out of 0 takes only what has already arrived.
  // An init packet's block is opened and remembered.
  bool receive(ClientPacket& packet, long long timeoutMs);
  // Receives until a packet of `cmd` arrives (others are dropped).
  bool receiveCommand(uint8_t cmd, ClientPacket& packet, long long timeoutMs);

  uint32_t initSeqId() const { return initSeqId_; }
  const std::string& sessionKey() const { return sessionKey_; }
  const std::string& clientPublicKey() const { return clientPublicKey_; }
  // The X25519 secret the last init block was sealed with.
  const std::string& initSecret() const { return initSecret_; }

  // Each returns the control packet it sent (channel byte and outer layer excluded).
  std::string answerInit(uint64_t sessionId, uint32_t answeredInitSeqId, const std::string& keyEcho);
  std::string sendSealed(uint8_t cmd, uint64_t sessionId, const std::string& fields);
  std::string sendPlain(uint8_t cmd, uint64_t sessionId, const std::string& body);
  std::string ack(uint64_t sessionId, const std::vector<kiv::udpcomm::AckRange>& ranges);
  // The sealed packet of `cmd` numbered `seqId`, not sent.
  std::string sealedPacket(uint32_t seqId, uint8_t cmd, uint64_t sessionId, const std::string& fields);
  void sendPacket(const std::string& controlPacket);
  // The same from another address of this machine (a loopback one); false when it could not be sent.
  bool sendPacketFrom(const std::string& controlPacket, const char* sourceAddress);
  uint32_t nextSeqId() { return seq_.next(); }
  // Data-channel datagrams the receive calls passed over.
  uint64_t dataDatagrams() const { return dataDatagrams_.load(); }

 private:
  SOCKET socket_;
  uint16_t port_ = 0;
  SOCKADDR_IN client_{};
  std::string secretKey_;
  std::string publicKey_;
  std::string sessionKey_;
  std::string clientPublicKey_;
  std::string initSecret_;
  uint32_t initSeqId_ = 0;
  kiv::udpcomm::SeqIdCounter seq_{5000};
  std::atomic<uint64_t> dataDatagrams_{0};
};

}  // namespace kivtest
