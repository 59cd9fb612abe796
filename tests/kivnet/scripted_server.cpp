/*
 * Plays the server side of a session one step at a time on a single UDP socket. Receiving strips
 * the outer layer, drops what is not a readable control packet, and learns two things that sending
 * relies on: the client's address and the session key from its init block. A test therefore
 * receives an init packet first and only then answers or sends sealed packets. Nothing here runs
 * on a thread of its own.
 */
#include "scripted_server.h"

#include <sodium.h>
#include <ws2tcpip.h>

#include <stdexcept>
#include <vector>

#include "kivnet/aes_cbc.h"
#include "kivnet/channel_iv.h"
#include "kivnet/command_types.h"
#include "kivnet/control_seal.h"
#include "kivnet/outer_layer.h"
#include "kivnet/thread_cipher_cache.h"

namespace kivtest {

using namespace kiv::udpcomm;

ScriptedServer::ScriptedServer(const char* address) {
  startWinsock();
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  secretKey_.assign(32, '\0');
  publicKey_.assign(32, '\0');
  randombytes_buf(&secretKey_[0], 32);
  // The public key is derived from the fresh random secret, so each server has its own pair and a
  // client must be given this one's publicKey().
  crypto_scalarmult_curve25519_base(reinterpret_cast<unsigned char*>(&publicKey_[0]),
                                    reinterpret_cast<const unsigned char*>(secretKey_.data()));
  socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (socket_ == INVALID_SOCKET) throw std::runtime_error("no socket");
  SOCKADDR_IN local{};
  local.sin_family = AF_INET;
  if (inet_pton(AF_INET, address, &local.sin_addr) != 1) throw std::runtime_error("not an IPv4 address");
  // sin_port is still 0, which makes the system pick a free port; getsockname then reads back
  // which one.
  if (bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) throw std::runtime_error("no bind");
  int length = sizeof local;
  getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length);
  port_ = ntohs(local.sin_port);
}

ScriptedServer::~ScriptedServer() { closesocket(socket_); }

bool ScriptedServer::receive(ClientPacket& packet, long long timeoutMs) {
  auto start = Clock::now();
  std::vector<uint8_t> buffer(65536);
  // With a time-out of 0 the loop goes on past unusable datagrams and ends once the queue is
  // empty. Otherwise all passes share one deadline: with 500 ms given and 200 used up by dropped
  // packets, the next poll waits at most 300.
  const bool queuedOnly = timeoutMs == 0;
  for (;;) {
    long long left = queuedOnly ? 0 : timeoutMs - msSince(start);
    if (!queuedOnly && left <= 0) return false;
    WSAPOLLFD poll{socket_, POLLRDNORM, 0};
    if (WSAPoll(&poll, 1, int(left)) <= 0) {
      if (queuedOnly) return false;
      continue;
    }
    SOCKADDR_IN from{};
    int fromLength = sizeof from;
    int n = recvfrom(socket_, reinterpret_cast<char*>(buffer.data()), int(buffer.size()), 0,
                     reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n <= 0) continue;
    size_t offset = 0, length = 0;
    if (!deShufPacketInPlace(buffer.data(), size_t(n), offset, length) || length < 1) continue;
    // The first byte inside the outer layer is the channel: 0 is control, and anything else is
    // only counted here and passed over.
    if (buffer[offset] != 0) ++dataDatagrams_;
    if (length < 17 || buffer[offset] != 0) continue;
    // Set before the body is opened, so even a packet that fails to unseal below redirects later
    // replies to its source.
    client_ = from;
    packet.from = from;
    const uint8_t* control = buffer.data() + offset + 1;
    kiv::PackReader reader(control, length - 1);
    packet.header = UdpPacketHeader::read(reader);
    packet.at = Clock::now();
    const uint8_t* body = control + UdpPacketHeader::kSize;
    size_t bodyLength = length - 1 - UdpPacketHeader::kSize;
    if (packet.header.cmdType == cmdtype::kSessionInit) {
      kiv::PackReader bodyReader(body, bodyLength);
      InitPacketBody init = readInitPacketBody(bodyReader);
      std::string secret(32, '\0');
      // libsodium reports failure when the shared secret comes out all zero; such an init is
      // skipped and the wait goes on.
      if (crypto_scalarmult_curve25519(reinterpret_cast<unsigned char*>(&secret[0]),
                                       reinterpret_cast<const unsigned char*>(secretKey_.data()),
                                       reinterpret_cast<const unsigned char*>(init.clientPublicKey.data())) != 0)
        continue;
      std::string block = openInitBlock(secret, packet.header.seqId, init.sealedInitBlock);
      kiv::PackReader blockReader(block);
      // Each init that gets this far replaces the key, secret and sequence number of the one
      // before, so later packets are opened and sealed with the newest session key. For an init,
      // fields holds the body as it came, still sealed.
      sessionKey_ = readInitBlock(blockReader).sessionKey;
      clientPublicKey_ = init.clientPublicKey;
      initSecret_ = secret;
      initSeqId_ = packet.header.seqId;
      packet.fields.assign(reinterpret_cast<const char*>(body), bodyLength);
      return true;
    }
    uint32_t decoded = 0;
    // Before the first init there is no key, so other control packets are dropped; so are those
    // that do not unseal under the current key.
    if (sessionKey_.empty() ||
        !unsealBody(sessionKey_, packet.header.seqId, body, bodyLength, packet.fields, decoded))
      continue;
    return true;
  }
}

bool ScriptedServer::receiveCommand(uint8_t cmd, ClientPacket& packet, long long timeoutMs) {
  auto start = Clock::now();
  for (;;) {
    long long left = timeoutMs - msSince(start);
    // The check for left <= 0 also keeps a 0 from reaching receive, where it would mean "queued
    // packets only". A time-out of 0 therefore takes nothing here, unlike in receive.
    if (left <= 0 || !receive(packet, left)) return false;
    if (packet.header.cmdType == cmd) return true;
  }
}

std::string ScriptedServer::sealedPacket(uint32_t seqId, uint8_t cmd, uint64_t sessionId, const std::string& fields) {
  UdpPacketHeader header;
  header.seqId = seqId;
  header.netType = 6;
  header.cmdType = cmd;
  header.sessionId = sessionId;
  // Needs the session key, so an init must have been received. The caller picks seqId and the
  // counter stays untouched, which lets a test repeat a number or send out of order.
  return sealedControlPacket(kiv::threadCipherFor(sessionKey_), header, fields);
}

void ScriptedServer::sendPacket(const std::string& controlPacket) {
  // Puts back the channel byte 0 that receive looks for, then the outer layer. The target is the
  // source of the last control packet received, so there has to have been one.
  std::string datagram = ShufPacket(std::string(1, '\0') + controlPacket);
  sendto(socket_, datagram.data(), int(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&client_), sizeof client_);
}

bool ScriptedServer::sendPacketFrom(const std::string& controlPacket, const char* sourceAddress) {
  SOCKET other = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (other == INVALID_SOCKET) return false;
  SOCKADDR_IN local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, sourceAddress, &local.sin_addr);
  std::string datagram = ShufPacket(std::string(1, '\0') + controlPacket);
  // The port is left at 0, so the client sees a new source port as well as a new address. A failed
  // bind skips the send, and a short send counts as a failure.
  bool sent = bind(other, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
              sendto(other, datagram.data(), int(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&client_),
                     sizeof client_) == int(datagram.size());
  closesocket(other);
  return sent;
}

std::string ScriptedServer::answerInit(uint64_t sessionId, uint32_t answeredInitSeqId, const std::string& keyEcho) {
  // The echo and the answered number come from the test unchecked, so it can also send an answer
  // that does not match the init.
  InitAnswerFields answer{keyEcho, sessionId, std::string(), answeredInitSeqId, 0};
  std::string packet = sealedPacket(seq_.next(), cmdtype::kInitAnswer, sessionId, writeInitAnswerFields(answer));
  sendPacket(packet);
  return packet;
}

std::string ScriptedServer::sendSealed(uint8_t cmd, uint64_t sessionId, const std::string& fields) {
  std::string packet = sealedPacket(seq_.next(), cmd, sessionId, fields);
  sendPacket(packet);
  return packet;
}

std::string ScriptedServer::sendPlain(uint8_t cmd, uint64_t sessionId, const std::string& body) {
  UdpPacketHeader header;
  // Draws on the same counter as the sealed sends, so mixed packets keep rising numbers. No
  // session key is needed, only a known client address.
  header.seqId = seq_.next();
  header.netType = 6;
  header.cmdType = cmd;
  header.sessionId = sessionId;
  std::string packet = plainControlPacket(header, body);
  sendPacket(packet);
  return packet;
}

std::string ScriptedServer::ack(uint64_t sessionId, const std::vector<AckRange>& ranges) {
  return sendSealed(cmdtype::kAck, sessionId, writeAckFields(ranges));
}

}  // namespace kivtest
