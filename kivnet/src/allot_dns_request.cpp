/*
 * Asks one allocation server for the servers of all known domains and installs the answer as the
 * new mapping. The request travels in two layers, an allocation message inside a proxy envelope,
 * over a session that lives for this one call. The mutex is held while the domains are copied and
 * again while the mapping is swapped, but not during the network call, so lookups go on meanwhile.
 * Each failure returns false with the old mapping untouched, and the caller may try the next
 * endpoint.
 */
#include <winsock2.h>

#include <exception>
#include <memory>

#include "allot.pb.h"
#include "message_bytes.h"
#include "rpcproxy.pb.h"
#include "kivnet/allot_dns_mapping.h"
#include "kivnet/client_info.h"
#include "kivnet/library_log.h"
#include "kivnet/mutex_lock.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/udp_client_session.h"

namespace kiv {

namespace {

using udpcomm::ResendPacketSessionMgr;
using udpcomm::SessionNotify;
using udpcomm::UdpClientSession;
using udpcomm::UdpSessionConfig;

std::string serverUrl(const char* scheme, const std::string& ip, int32_t port) {
  return std::string(scheme) + "://" + ip + ":" + std::to_string(port);
}

// The allocation session lives only for one request; whatever way the
// request ends, its readers stop and its sockets close before the owner
// queue it reports to goes away. While it lives a stop of the worker ends it.
class AllotSession {
 public:
  AllotSession(const std::string& serverKey, const std::string& host, uint16_t port, SessionsInFlight& inFlight)
      : inFlight_(inFlight) {
    UdpSessionConfig config;
    config.deviceKey = deviceKeyHolder();
    config.mode = 22;
    config.networkType = 3;
    session_ = std::make_shared<UdpClientSession>(serverKey, host, port, config);
    session_->logger().setCallback(kiv::discardLogLine);
    ResendPacketSessionMgr::getInstance().Regist(session_);
    inFlight_.hold(session_);
  }
  // Undoes the constructor in reverse: the session leaves inFlight_ and the resend manager before
  // it is destroyed, so neither is left holding a destroyed session.
  ~AllotSession() {
    inFlight_.letGo(session_);
    ResendPacketSessionMgr::getInstance().UnRegistConnect(session_);
    session_->destroy();
  }
  // A copy would unregister and destroy the same session a second time.
  AllotSession(const AllotSession&) = delete;
  AllotSession& operator=(const AllotSession&) = delete;

  UdpClientSession& operator*() { return *session_; }
  UdpClientSession* operator->() { return session_.get(); }
  BlockingQueue<SessionNotify>& queue() { return queue_; }

 private:
  SessionsInFlight& inFlight_;
  // Declared before session_ and so destroyed after it, since the session reports to this queue.
  BlockingQueue<SessionNotify> queue_;
  std::shared_ptr<UdpClientSession> session_;
};

}  // namespace

// Returns true only once a new mapping is in place. The port is checked first because the cast to
// uint16_t would wrap: 65536 would become 0.
bool AllotDnsMapping::requestAllot(const ParsedUrl& endpoint) {
  if (endpoint.port <= 0 || endpoint.port > 65535) {
    log("allocation server %s has no usable port", endpoint.url.c_str());
    return false;
  }
  AllotSession session(serviceKey_, endpoint.host, uint16_t(endpoint.port), worker_.sessions());
  if (!session->start(&session.queue())) {
    log("allocation server %s:%d did not start a session", endpoint.host.c_str(), endpoint.port);
    return false;
  }
  sessionUp();

  app::AllotRequest allot;
  com::kiv::rpcproxy::proto::RpcProxyRequest envelope;
  {
    // This scope ends before sendRpc; otherwise getServerList would block for as long as the call
    // takes, up to its timeout.
    MutexLock lock(mutex_);
    if (allotUid_ != 0) allot.set_uid(allotUid_);
    for (const std::string& domain : domains_) allot.add_domains(domain);
  }
  if (allotUid_ != 0) envelope.set_uid(allotUid_);
  envelope.set_method("allot.Allot");
  envelope.set_param(serializeMessage(allot));
  fillClientInfo(envelope.mutable_client_info());

  std::string reply;
  try {
    reply = session->sendRpc("proxy", serializeMessage(envelope), kAllotCallTimeoutMs);
  } catch (const std::exception& error) {
    log("allocation call to %s:%d failed: %s", endpoint.host.c_str(), endpoint.port, error.what());
  }
  // An exception leaves `reply` empty, so a failed call and an empty answer are both treated as a
  // lost session.
  if (reply.empty()) {
    session->closeSession();
    // A stop ended the call: no loss to wait out, the worker ends.
    if (worker_.stopping()) return false;
    sessionLost(endpoint);
    return false;
  }
  // Any non-empty reply clears the backoff, even one that is refused below: the server was
  // reachable.
  sessionAnswered();

  // An answer that does not parse, or that names no server at all, must not
  // replace a working mapping: the fixed RPC servers would be dropped with it.
  com::kiv::rpcproxy::proto::RpcProxyResponse response;
  app::AllotResponse answer;
  // The order matters: the inner message is parsed only after the envelope parsed and reported ret
  // 0. The log shows the envelope's ret if it is not zero, else the inner one.
  if (!response.ParseFromString(reply) || response.ret() != 0 || !answer.ParseFromString(response.data()) ||
      answer.ret() != 0) {
    log("allocation server %s:%d refused or sent an unreadable answer (ret %d)", endpoint.host.c_str(), endpoint.port,
        response.ret() != 0 ? response.ret() : answer.ret());
    return false;
  }

  ServerMapping mapping;
  for (const app::AllotItem& item : answer.items()) {
    for (const app::AllotedCluster& cluster : item.clusters()) {
      for (const app::AllotedAddress& address : cluster.addresses()) {
        // One address can yield two entries, since its TCP and UDP ports are filed under separate
        // keys. A port that is absent or zero yields none.
        if (address.has_tcpport() && address.tcpport() != 0) {
          std::string url = serverUrl("tcp", address.ip(), address.tcpport());
          if (url.size() <= kMaxServerUrlLength) {
            mapping[makeTcpUrl(item.domain())].push_back(url);
          } else {
            log("allocation answer: address of %zu bytes skipped", address.ip().size());
          }
        }
        if (address.has_udpport() && address.udpport() != 0) {
          std::string url = serverUrl("udp", address.ip(), address.udpport());
          if (url.size() <= kMaxServerUrlLength) {
            mapping[makeUdpUrl(item.domain())].push_back(url);
          } else {
            log("allocation answer: address of %zu bytes skipped", address.ip().size());
          }
        }
      }
    }
  }
  session->closeSession();
  // Reached, for example, when each address had zero ports or was too long.
  if (mapping.empty()) {
    log("allocation server %s:%d answered without any server; the mapping stays as it was", endpoint.host.c_str(),
        endpoint.port);
    return false;
  }

  // Held over the swap, the index rebuild and the save, so no lookup sees the new lists with the
  // old index. It is declared after `session`, so it is released before the session is torn down.
  MutexLock lock(mutex_);
  // The outgoing mapping becomes the fallback that resolveInto searches for keys the new answer
  // lacks. It has to be copied before current_ is overwritten.
  last_ = current_;
  current_ = std::move(mapping);
  rebuildAddressIndex();
  // A failed save is only logged; the mapping in memory still counts as refreshed.
  saveCache();
  return true;
}

}  // namespace kiv
