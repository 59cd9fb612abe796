/*
 * Runs the peer's protocol: received items become sessions, queued calls and acks, while replies,
 * notices and resends become packets for transmit_. onReceived() leads each item to the control or
 * the channel path. Calls are collected in calls_, and their outcomes come back through answer().
 * Acks are queued per session and leave with flushAcks(), while tick() drives delayed replies,
 * resends and expiry. These methods share the session tables without taking a lock and get the
 * time from the caller, so calls into the engine must not overlap.
 */
#include "peer_engine.h"

#include <sodium.h>

#include <algorithm>

#include "ack_ranges.h"
#include "datagram_codec.h"
#include "kivnet/channel_frame.h"
#include "kivnet/command_types.h"
#include "kivnet/compression.h"
#include "kivnet/control_bodies.h"
#include "kivnet/control_seal.h"
#include "kivnet/kiv_exception.h"
#include "kivnet/pack.h"
#include "message_packets.h"
#include "udp_socket.h"

namespace servicepeer {

using namespace kiv;
using namespace kiv::udpcomm;

namespace {

// The shortest time between two rounds of resending and expiry in tick(); delayed replies do not
// wait for it.
constexpr uint64_t kPassIntervalMs = 30;

// Length demanded of both public keys in an init and of the session key inside its sealed block.
constexpr size_t kKeySize = 32;
// One session-failed notice per client address and port each second; the
// table of addresses stays small.
constexpr uint64_t kUnknownSessionNoticeIntervalMs = 1000;
constexpr size_t kUnknownSessionNoticeSources = 4096;

UdpPacketHeader peerHeader(uint32_t seqId, uint8_t cmd, uint64_t sessionId) {
  UdpPacketHeader h;
  h.seqId = seqId;
  h.netType = kPeerNetType;
  h.cmdType = cmd;
  h.sessionId = sessionId;
  return h;
}

bool isRequestFragment(uint8_t cmd) {
  return cmd == cmdtype::kRequestFragment || cmd == cmdtype::kRequestLastFragment ||
         cmd == cmdtype::kOneWayFragment || cmd == cmdtype::kOneWayLastFragment;
}

// The default stands for a plain response. A reply of kind None does not get this far, because
// answer() returns before sending or delaying it.
const MessageKind& kindOf(CallReply::Kind kind) {
  switch (kind) {
    case CallReply::Kind::Failure:
      return kFailureKind;
    case CallReply::Kind::FinalResponse:
      return kFinalResponseKind;
    default:
      return kResponseKind;
  }
}

}  // namespace

PeerEngine::PeerEngine(const PeerOptions& options, ServerKey key, PeerCounters& counters, Transmit transmit, Log log,
                       ChannelKeyTable& keys)
    : options_(options),
      counters_(counters),
      transmit_(std::move(transmit)),
      log_(std::move(log)),
      rng_(options.seed),
      unknownSessionNotices_(kUnknownSessionNoticeIntervalMs, kUnknownSessionNoticeSources),
      channelKeys_(keys) {
  // The last key in keys_ is the current one. onInit() searches the whole list, so a client that
  // still uses an earlier key can be told of the change.
  keys_.push_back(std::move(key));
}

PeerEngine::~PeerEngine() {
  // The key table is only referred to and may outlive the engine, so the entries of the remaining
  // sessions are taken out here.
  for (const auto& entry : sessions_) channelKeys_.remove(entry.first);
}

void PeerEngine::log(const std::string& line) const {
  if (log_) log_(line);
}

// The pointer belongs to sessions_ and dangles once forget() has removed the session. Look it up
// again after a call that may end one.
PeerSession* PeerEngine::find(uint64_t sessionId) {
  auto it = sessions_.find(sessionId);
  return it == sessions_.end() ? nullptr : it->second.get();
}

uint64_t PeerEngine::newSessionId() {
  for (;;) {
    // From the system's random source, not the seed: an id must not repeat
    // from one run of the service to the next, or old notices would match it.
    uint64_t id = 0;
    randombytes_buf(&id, sizeof id);
    // Id 0 is kept free because noticeUnknownSession() takes it to mean that there is no session.
    if (id != 0 && !sessions_.count(id)) return id;
  }
}

// --- receipt ---

void PeerEngine::onReceived(InboundJob& batch, uint64_t nowMs) {
  // While silent the peer looks unreachable: input is counted but not read, sendControlTo() sends
  // nothing and channelRoute() gives no route.
  if (silent_) {
    counters_.droppedSilent += batch.size();
    return;
  }
  for (size_t i = 0; i < batch.size(); ++i) onReceivedItem(batch[i], nowMs);
}

void PeerEngine::onReceivedItem(ReceivedItem& item, uint64_t nowMs) {
  switch (item.outer) {
    case OuterResult::NotOurs:
      ++counters_.droppedNotOurs;
      return;
    case OuterResult::BadCrc:
      ++counters_.droppedBadCrc;
      return;
    case OuterResult::Truncated:
      ++counters_.droppedTruncated;
      return;
    case OuterResult::Ok:
      break;
  }
  // Skips the outer layer, so data[0] is the channel byte. This relies on an Ok item having a
  // length of at least 1, or length - 1 would wrap. An exception thrown further down costs this
  // one item; the rest of the batch is still handled.
  const char* data = item.datagram.bytes.data() + item.offset;
  try {
    if (data[0] == 0)
      onControlPacket(std::string(data + 1, item.length - 1), item.datagram.address, nowMs);
    else
      onChannelItem(item, nowMs);
  } catch (PACKRETCODE) {
    ++counters_.droppedTruncated;
  } catch (const KivException& e) {
    ++counters_.droppedMalformed;
    log(std::string("malformed packet dropped: ") + e.what());
  }
}

void PeerEngine::onControlPacket(const std::string& packet, const sockaddr_in& from, uint64_t nowMs) {
  if (packet.size() < UdpPacketHeader::kSize) {
    ++counters_.droppedTruncated;
    return;
  }
  PackReader reader(packet);
  UdpPacketHeader header = UdpPacketHeader::read(reader);
  // An init is taken before the session lookup because its session does not exist yet.
  if (header.cmdType == cmdtype::kSessionInit) {
    onInit(header, reader, from, nowMs);
    return;
  }
  PeerSession* s = find(header.sessionId);
  if (!s) {
    ++counters_.droppedUnknownSession;
    noticeUnknownSession(header.sessionId, from, nowMs);
    return;
  }
  // Acknowledgements are never recorded (the client does not resend them).
  bool recorded = header.cmdType != cmdtype::kAck;
  // Tested before unsealing, so a resent packet costs no decryption. It does not refresh
  // lastHeardMs either, which happens further down.
  if (recorded && s->received.contains(header.seqId)) {
    ++counters_.droppedDuplicate;
    // The client resends because our acknowledgement was lost.
    queueAck(*s, header.seqId);
    return;
  }
  std::string fields;
  uint32_t decoded = 0;
  if (!unsealBody(s->cipher, header.seqId, reader.current(), reader.remaining(), fields, decoded)) {
    ++counters_.droppedWrongKey;
    return;
  }
  // The address follows the client only after the body has opened under the session key. A packet
  // that merely names a known session id cannot redirect the replies.
  if (!sameAddress(s->address, from)) {
    s->address = from;
    ++counters_.clientAddressChanges;
    log("session " + std::to_string(s->sessionId) + " moved to " + addressText(from));
  }
  s->lastHeardMs = nowMs;
  // May destroy the session: a close leads to forget(). `s` must not be dereferenced after this
  // until find() has returned the same pointer again.
  onSessionPacket(*s, header, fields, nowMs);
  // Recorded only once handled: a packet refused half-way is taken again
  // when the client resends it.
  if (recorded && find(header.sessionId) == s) {
    s->received.insert(header.seqId);
    queueAck(*s, header.seqId);
  }
}

// A plain return counts as handled, so the packet is recorded and acknowledged even when it was
// counted as malformed. An exception from the field readers skips that step, and the packet is
// taken afresh when it is resent.
void PeerEngine::onSessionPacket(PeerSession& s, const UdpPacketHeader& header, const std::string& fields,
                                 uint64_t nowMs) {
  PackReader reader(fields);
  switch (header.cmdType) {
    case cmdtype::kRequest:
    case cmdtype::kOneWay: {
      PayloadFields f = readPayloadFields(reader, false);
      dispatchCall(s, f.reqId, header.cmdType == cmdtype::kOneWay, f.payload);
      return;
    }
    case cmdtype::kAck:
      onAck(s, reader, nowMs);
      return;
    case cmdtype::kAddressChange: {
      SessionRefFields f = readSessionRefFields(reader);
      if (f.sessionId != s.sessionId) {
        ++counters_.droppedMalformed;
        return;
      }
      // Only counted, because onControlPacket() has already taken the new address from the
      // datagram's source.
      ++counters_.clientAddressChanges;
      return;
    }
    case cmdtype::kSessionClose: {
      SessionRefFields f = readSessionRefFields(reader);
      if (f.sessionId != s.sessionId) {
        ++counters_.droppedMalformed;
        return;
      }
      // The close is sent once; acknowledge it before the session goes.
      queueAck(s, header.seqId);
      // Must run before forget(), since flushAcks() passes over sessions it no longer finds. It
      // sends the pending acks of other sessions as well.
      flushAcks();
      ++counters_.sessionsClosedByClient;
      forget(s.sessionId);
      return;
    }
    default:
      if (isRequestFragment(header.cmdType)) onRequestFragment(s, header, reader, nowMs);
      // Any other type is acknowledged and otherwise ignored, as the client
      // does with types it does not know.
      return;
  }
}

void PeerEngine::onRequestFragment(PeerSession& s, const UdpPacketHeader& header, PackReader& reader,
                                   uint64_t nowMs) {
  bool last = cmdtype::isLastFragment(header.cmdType);
  bool oneWay = header.cmdType == cmdtype::kOneWayFragment || header.cmdType == cmdtype::kOneWayLastFragment;
  PayloadFields f = readPayloadFields(reader, last);
  // The last fragment has to name the seqId of the first one; 0 means it names none, and the
  // message could not be joined.
  if (last && f.firstSeqId == 0) {
    ++counters_.droppedMalformed;
    return;
  }
  std::string whole;
  // The payload is moved into the reassembly, so f.payload is spent after this call. A refused
  // fragment is still acknowledged by the caller, and the client has no reason to resend it.
  switch (s.reassembly.add(oneWay, f.reqId, header.seqId, f.firstSeqId, std::move(f.payload), nowMs, whole)) {
    case FragmentReassembly::Result::Refused:
      ++counters_.droppedMalformed;
      return;
    case FragmentReassembly::Result::Incomplete:
      return;
    case FragmentReassembly::Result::Complete:
      ++counters_.fragmentedRequests;
      dispatchCall(s, f.reqId, oneWay, whole);
      return;
  }
}

// Queues the call rather than running it. The context holds copies of what the handler may need
// from the session, because the session can be gone by the time the call is answered.
void PeerEngine::dispatchCall(PeerSession& s, uint32_t reqId, bool oneWay, const std::string& callBody) {
  PackReader reader(callBody);
  MethodBody body = readMethodBody(reader);
  PendingCall call;
  std::string param;
  // The call is dropped without a reply, though the packet that carried it is still acknowledged.
  if (!tryDecompressPayload(body.bytes.data(), body.bytes.size(), param)) {
    ++counters_.droppedMalformed;
    log("call " + body.method + ": parameter does not decompress");
    return;
  }
  call.param = std::move(param);
  call.context.sessionId = s.sessionId;
  call.context.clientPublicKey = s.clientPublicKey;
  call.context.clientAddress = addressText(s.address);
  call.context.deviceKey = s.deviceKey;
  call.context.appName = s.appName;
  call.context.reqId = reqId;
  call.context.method = std::move(body.method);
  call.context.oneWay = oneWay;
  if (oneWay)
    ++counters_.oneWayHandled;
  else
    ++counters_.callsHandled;
  calls_.push_back(std::move(call));
}

void PeerEngine::onAck(PeerSession& s, PackReader& reader, uint64_t nowMs) {
  std::vector<AckRange> ranges = readAckFields(reader);
  ++counters_.acksReceived;
  std::vector<std::string> toSend;
  // Removing packets makes room under the in-flight cap, and toSend receives the held packets that
  // may go now.
  counters_.packetsAcked += s.out.acknowledge(ranges, nowMs, toSend);
  for (const std::string& packet : toSend) sendControl(s, packet);
}

// The checks run from cheap to costly, and nothing is stored until they have passed, so a refused
// init leaves no session behind. A repeated init is recognised by the client's public key together
// with the seqId.
void PeerEngine::onInit(const UdpPacketHeader& header, PackReader& reader, const sockaddr_in& from, uint64_t nowMs) {
  InitPacketBody body = readInitPacketBody(reader);
  if (body.serverKey.size() != kKeySize || body.clientPublicKey.size() != kKeySize) {
    ++counters_.droppedMalformed;
    return;
  }
  auto known = byInit_.find({body.clientPublicKey, header.seqId});
  if (known != byInit_.end()) {
    // The client did not get our answer yet: the same session, the same answer.
    PeerSession* s = find(known->second);
    // The stored answer goes out again with its old seqId, to the address this init came from. If
    // the session is gone, the init is handled like a new one.
    if (s) {
      ++counters_.initsRepeated;
      sendControlTo(from, s->initAnswer);
      return;
    }
  }
  auto key = std::find_if(keys_.begin(), keys_.end(), [&](const ServerKey& k) { return k.publicKey == body.serverKey; });
  if (key == keys_.end()) {
    ++counters_.droppedWrongKey;
    return;
  }
  std::string shared = sharedSecret(*key, body.clientPublicKey);
  if (shared.empty()) {
    ++counters_.droppedWrongKey;
    return;
  }
  InitBlock block;
  try {
    std::string plain = openInitBlock(shared, header.seqId, body.sealedInitBlock);
    PackReader blockReader(plain);
    block = readInitBlock(blockReader);
  } catch (...) {
    // Under another key the block deciphers to noise whose lengths do not fit.
    ++counters_.droppedWrongKey;
    return;
  }
  // The sealed block repeats the server key that the packet names in the open. If the two differ,
  // the block was not made for this key.
  if (block.serverKey != body.serverKey) {
    ++counters_.droppedWrongKey;
    return;
  }
  if (block.sessionKey.size() != kKeySize) {
    ++counters_.droppedMalformed;
    return;
  }
  // Built before any session exists, because the key-change proof below needs it as well.
  AesCbcCipher cipher(block.sessionKey);

  if (&*key != &keys_.back()) {
    // Made for a key we have replaced: tell the client the new one, with the
    // proof that we could read its init.
    KeyChangedBody change{keys_.back().publicKey, sealKeyChangeProof(cipher, header.seqId, body.clientPublicKey)};
    // Echoes the init's seqId and uses session id 0, as no session is created on this path.
    UdpPacketHeader h = peerHeader(header.seqId, cmdtype::kServerKeyChanged, 0);
    sendControlTo(from, plainControlPacket(h, writeKeyChangedBody(change)));
    ++counters_.keyChangesSent;
    return;
  }

  uint64_t id = newSessionId();
  // The remainder is 0 to 99999, so the number lies between 1 and 100000 and is not 0. It comes
  // from the seeded generator, unlike the session id.
  auto session = std::make_unique<PeerSession>(id, uint32_t(1 + rng_() % 100000), options_.inFlightCap);
  // Stays valid when `session` is moved into sessions_ below: the move hands over the pointer, and
  // the object stays where it is.
  PeerSession& s = *session;
  s.clientPublicKey = body.clientPublicKey;
  s.serverPublicKey = body.serverKey;
  s.deviceKey = block.deviceKey;
  s.appName = block.appName;
  s.initSeqId = header.seqId;
  s.address = from;
  s.cipher = std::move(cipher);
  s.channelKeys = std::make_shared<ChannelKeys>(block.sessionKey);
  s.lastHeardMs = nowMs;

  uint32_t answerSeq = s.seq.next();
  InitAnswerFields answer{s.clientPublicKey, id, std::string(), header.seqId, 0};
  s.initAnswer = sealedControlPacket(s.cipher, peerHeader(answerSeq, cmdtype::kInitAnswer, id),
                                     writeInitAnswerFields(answer));
  // Registered before the answer is sent, so the keys are in place when the client's first channel
  // packets follow it.
  channelKeys_.add(id, s.channelKeys);
  sessions_.emplace(id, std::move(session));
  byInit_[{s.clientPublicKey, header.seqId}] = id;
  latestSessionId_ = id;
  ++counters_.sessionsCreated;
  log("session " + std::to_string(id) + " opened for " + addressText(from));
  // Goes through the store, so the answer is resent until acknowledged. The copy in initAnswer
  // serves repeated inits and outlives that.
  sendStored(s, {OutPacket{answerSeq, 0, s.initAnswer}}, nowMs);
}

void PeerEngine::onChannelItem(ReceivedItem& item, uint64_t nowMs) {
  if (item.length - 1 < 8) {
    ++counters_.droppedTruncated;
    return;
  }
  const sockaddr_in& from = item.datagram.address;
  PeerSession* s = find(item.outerId);
  if (!s) {
    ++counters_.droppedUnknownSession;
    noticeUnknownSession(item.outerId, from, nowMs);
    return;
  }
  // Opened here when the session began after the batch was opened (its init
  // came earlier in the same batch).
  if (item.open == ChannelOpen::NotTried) InboundJob::openChannelPacket(item, s->cipher);
  switch (item.open) {
    case ChannelOpen::Truncated:
      ++counters_.droppedTruncated;
      return;
    case ChannelOpen::Malformed:
      ++counters_.droppedMalformed;
      log("malformed packet dropped: " + item.reason);
      return;
    default:
      break;
  }
  if (item.innerId != item.outerId) {
    // Under another session key the inner copy of the id is noise.
    ++counters_.droppedWrongKey;
    return;
  }
  // A channel packet keeps the session alive but, unlike a control packet, does not change its
  // address.
  s->lastHeardMs = nowMs;
  ++counters_.channelPacketsIn;
  // Set only here, after the checks, so an item refused above does not get the mark.
  item.deliver = true;
}

// --- sending ---

void PeerEngine::sendControlTo(const sockaddr_in& to, const std::string& packet) {
  if (silent_) return;
  transmit_(controlDatagram(packet), to);
}

void PeerEngine::sendControl(const PeerSession& s, const std::string& packet) { sendControlTo(s.address, packet); }

// The store decides what may leave now. Packets held back by the cap follow later, through onAck()
// or resendPass().
void PeerEngine::sendStored(PeerSession& s, std::vector<OutPacket> packets, uint64_t nowMs) {
  std::vector<std::string> toSend;
  s.out.add(std::move(packets), nowMs, toSend);
  for (const std::string& packet : toSend) sendControl(s, packet);
}

void PeerEngine::queueAck(PeerSession& s, uint32_t seqId) {
  if (seqId == 0xFFFFFFFFu) {
    // No range may name it (the client stops reading the ack packet there).
    ++counters_.unacknowledgeable;
    return;
  }
  // A session is listed only when its first ack is queued, so it appears once per flush. This has
  // to come before the push below, which makes the list non-empty.
  if (s.pendingAcks.empty()) sessionsWithAcks_.push_back(s.sessionId);
  s.pendingAcks.push_back(seqId);
}

void PeerEngine::flushAcks() {
  std::vector<uint64_t> ids;
  ids.swap(sessionsWithAcks_);
  for (uint64_t id : ids) {
    PeerSession* s = find(id);
    if (!s) continue;
    std::vector<uint32_t> seqs;
    seqs.swap(s->pendingAcks);
    // The seqIds were already swapped out, so with acks switched off they are discarded, not saved
    // for later.
    if (noAck_) continue;
    for (const auto& ranges : ackRangePackets(std::move(seqs))) {
      // Ack packets bypass the store and are not resent. If one is lost, the client resends its
      // packet and the duplicate branch of onControlPacket() queues the ack again.
      sendControl(*s, buildAckPacket(SessionSealer{s->cipher, s->seq, s->sessionId}, ranges));
      ++counters_.acksSent;
    }
  }
}

// Errors are counted before the one-way test, so one-way calls show up in those counters although
// they get no reply.
void PeerEngine::answer(const PendingCall& call, const CallOutcome& outcome, uint64_t nowMs) {
  if (outcome.unknownMethod) ++counters_.unknownMethods;
  if (outcome.handlerError) ++counters_.handlerErrors;
  if (call.context.oneWay || outcome.reply.kind == CallReply::Kind::None) return;
  if (outcome.reply.delayMs > 0) {
    // Keyed by due time, which lets tick() look at the front alone: a delay of 250 at 5000 falls
    // due at 5250. The entry holds ids instead of a session pointer, as the session may end while
    // the reply waits.
    delayed_.emplace(nowMs + outcome.reply.delayMs, DelayedReply{call.context.sessionId, call.context.reqId, outcome.reply});
    return;
  }
  sendReply(call.context.sessionId, call.context.reqId, outcome.reply, nowMs);
}

void PeerEngine::sendReply(uint64_t sessionId, uint32_t reqId, const CallReply& reply, uint64_t nowMs) {
  PeerSession* s = find(sessionId);
  // A late or delayed reply is dropped quietly when its session has ended or is closing.
  if (!s || s->closing) return;
  // Compressed before it is cut, so the slice counts compressed bytes.
  std::string payload = compressPayload(reply.bytes);
  std::vector<OutPacket> packets =
      buildMessagePackets(SessionSealer{s->cipher, s->seq, s->sessionId}, kindOf(reply.kind), reqId, payload,
                          reply.fragmentSlice);
  if (reply.kind == CallReply::Kind::Failure)
    ++counters_.failuresSent;
  else
    ++counters_.responsesSent;
  if (packets.size() > 1) ++counters_.fragmentedRepliesSent;
  if (reply.kind == CallReply::Kind::FinalResponse) {
    // Stops further replies but keeps the session, so the final response can still be resent.
    // expireSessions() removes it once the store is empty.
    s->closing = true;
    ++counters_.sessionsClosedByPeer;
  }
  sendStored(*s, std::move(packets), nowMs);
}

bool PeerEngine::sendNotification(uint64_t sessionId, const std::string& method, const std::string& param,
                                  size_t slice, uint64_t nowMs) {
  PeerSession* s = find(sessionId);
  if (!s) return false;
  std::string payload = compressPayload(writeMethodBody(MethodBody{method, param}));
  // Resolved here as well, because the size test below must agree with the one in
  // buildMessagePackets().
  if (slice == 0) slice = kDefaultFragmentSlice;
  // A fragmented notification names a reqId of ours that no packet carries.
  uint32_t reqId = payload.size() > slice ? s->seq.next() : 0;
  // With reqId 41 the fragments take, say, seqIds 42 and 43, and an acknowledgement that names 41
  // clears both from the store.
  sendStored(*s, buildMessagePackets(SessionSealer{s->cipher, s->seq, s->sessionId}, kNotificationKind, reqId, payload, slice),
             nowMs);
  ++counters_.notificationsSent;
  return true;
}

bool PeerEngine::closeSession(uint64_t sessionId, uint64_t nowMs) {
  PeerSession* s = find(sessionId);
  if (!s) return false;
  uint32_t seq = s->seq.next();
  std::string fields = writeSessionRefFields(SessionRefFields{s->sessionId, s->serverPublicKey});
  std::string packet = sealedControlPacket(s->cipher, peerHeader(seq, cmdtype::kSessionClose, s->sessionId), fields);
  // The session stays until the close is acknowledged or given up, so that the close can be
  // resent.
  s->closing = true;
  ++counters_.sessionsClosedByPeer;
  sendStored(*s, {OutPacket{seq, 0, packet}}, nowMs);
  return true;
}

bool PeerEngine::sendSessionFailed(uint64_t sessionId) {
  PeerSession* s = find(sessionId);
  if (!s) return false;
  UdpPacketHeader h = peerHeader(s->seq.next(), cmdtype::kSessionFailed, s->sessionId);
  // Sent once and not stored, as the session and its store go away right below.
  sendControl(*s, plainControlPacket(h, writeSessionFailedBody(s->serverPublicKey)));
  ++counters_.sessionsClosedByPeer;
  forget(sessionId);
  return true;
}

void PeerEngine::noticeUnknownSession(uint64_t sessionId, const sockaddr_in& from, uint64_t nowMs) {
  // Without a session id the client has no session to end.
  if (sessionId == 0) return;
  if (!unknownSessionNotices_.allow(from, nowMs)) {
    ++counters_.unknownSessionNoticesHeldBack;
    return;
  }
  // Not sealed: the peer holds no key of that session. The current server key
  // tells the client the notice comes from its service.
  UdpPacketHeader h = peerHeader(noticeSeq_++, cmdtype::kSessionFailed, sessionId);
  // When the counter wraps from 0xFFFFFFFF to 0, the 0 is skipped.
  if (noticeSeq_ == 0) noticeSeq_ = 1;
  sendControlTo(from, plainControlPacket(h, writeSessionFailedBody(currentKey().publicKey)));
  ++counters_.unknownSessionNotices;
}

bool PeerEngine::sendAddressChange(uint64_t sessionId) {
  PeerSession* s = find(sessionId);
  if (!s) return false;
  // The client does not read the body of this notice.
  UdpPacketHeader h = peerHeader(s->seq.next(), cmdtype::kAddressChange, s->sessionId);
  // Not stored, so it is neither resent nor expected to be acknowledged.
  sendControl(*s, plainControlPacket(h, std::string()));
  return true;
}

bool PeerEngine::channelRoute(uint64_t sessionId, uint8_t channel, ChannelRoute& route) {
  PeerSession* s = find(sessionId);
  // Channel 0 is the control path, which has its own sealing, so it gets no route.
  if (!s || channel == 0 || silent_) return false;
  // Shared ownership: a batch that is still being sealed keeps the keys alive after the session is
  // forgotten.
  route.keys = s->channelKeys;
  route.address = s->address;
  return true;
}

// Keeps byInit_, channelKeys_ and sessions_ in step. The session goes last because the byInit_ key
// is read from it. Its id may remain in sessionsWithAcks_, where flushAcks() skips it.
void PeerEngine::forget(uint64_t sessionId) {
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end()) return;
  byInit_.erase({it->second->clientPublicKey, it->second->initSeqId});
  channelKeys_.remove(sessionId);
  sessions_.erase(it);
}

// --- time ---

bool PeerEngine::tick(uint64_t nowMs) {
  bool changed = false;
  while (!delayed_.empty() && delayed_.begin()->first <= nowMs) {
    // Moved out and erased before sending, so the reply is no longer in the table while it is
    // handled.
    DelayedReply d = std::move(delayed_.begin()->second);
    delayed_.erase(delayed_.begin());
    sendReply(d.sessionId, d.reqId, d.reply, nowMs);
    changed = true;
  }
  if (nowMs < lastPassMs_ + kPassIntervalMs) return changed;
  lastPassMs_ = nowMs;
  // Silence stops the resends but not the expiry, so idle sessions still end.
  if (!silent_) changed |= resendPass(nowMs);
  changed |= expireSessions(nowMs);
  return changed;
}

bool PeerEngine::resendPass(uint64_t nowMs) {
  bool changed = false;
  for (auto& [id, session] : sessions_) {
    PeerSession& s = *session;
    if (s.out.empty()) continue;
    ResendPassResult result = s.out.resendPass(nowMs);
    counters_.resends += result.resent;
    counters_.packetsGivenUp += result.givenUp;
    for (const std::string& packet : result.toSend) sendControl(s, packet);
    changed |= result.givenUp > 0 || !result.toSend.empty();
  }
  return changed;
}

bool PeerEngine::expireSessions(uint64_t nowMs) {
  std::vector<uint64_t> gone;
  size_t fragmentsDropped = 0;
  for (auto& [id, session] : sessions_) {
    PeerSession& s = *session;
    fragmentsDropped += s.reassembly.expire(nowMs);
    // Tested first so that a finished close is not counted as expired. A closing session with
    // packets left can still end through the idle limit below.
    if (s.closing && s.out.empty()) {
      gone.push_back(id);
    } else if (nowMs >= s.lastHeardMs + options_.idleExpiryMs) {
      gone.push_back(id);
      ++counters_.sessionsExpired;
      log("session " + std::to_string(id) + " expired");
    }
  }
  // Done after the loop, because forget() erases from the map it walks.
  for (uint64_t id : gone) forget(id);
  return fragmentsDropped > 0 || !gone.empty();
}

// With the last pass at 1000 the next is due at 1030; a reply due at 1012 brings that forward to
// 1012. If it is already 1040, the result is 1040, meaning at once and not a time in the past.
uint64_t PeerEngine::nextWakeMs(uint64_t nowMs) const {
  uint64_t wake = lastPassMs_ + kPassIntervalMs;
  if (!delayed_.empty()) wake = std::min(wake, delayed_.begin()->first);
  return std::max(wake, nowMs);
}

// Returns copies, so the list stays usable when sessions change or end afterwards.
std::vector<SessionInfo> PeerEngine::sessions() const {
  std::vector<SessionInfo> out;
  for (const auto& [id, s] : sessions_) {
    SessionInfo info;
    info.sessionId = id;
    info.clientPublicKey = s->clientPublicKey;
    info.initSeqId = s->initSeqId;
    info.clientAddress = addressText(s->address);
    info.deviceKey = s->deviceKey;
    info.appName = s->appName;
    // Includes packets still held back by the cap, not just those already sent.
    info.unacknowledged = s->out.size();
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace servicepeer
