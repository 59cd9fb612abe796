// The service's remote methods behind the session method "proxy", answered
// from an AccountStore: sign-in by e-mail, by account id and anonymously,
// account status, configuration, products, cluster regions and allocation.
// Any method can be told to answer late, refuse, fail or stay silent.
//
//   servicepeer::AccountStore store;
//   store.loadFile("servicepeer/fixtures/accounts.json");
//   servicepeer::RpcService service(store);
//   service.attach(peer);   // before peer.start() or while it runs
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "servicepeer/account_store.h"
#include "servicepeer/call_handler.h"

namespace servicepeer {

class ServicePeer;

// The envelope's ret for a method request that does not parse.
constexpr int32_t kRetBadRequest = -400;

struct MethodFault {
  enum class Kind {
    None,
    Delay,          // the normal answer, `delayMs` later
    Refuse,         // an envelope with `ret` and no data
    FailurePacket,  // a session failure answer with `bytes` as its reason
    NoAnswer,       // nothing (the request is still acknowledged)
    RawReply,       // `bytes` as the whole reply, envelope or not
  };
  Kind kind = Kind::None;
  uint32_t delayMs = 0;
  int32_t ret = 0;
  std::string bytes;

  static MethodFault delay(uint32_t ms) { return MethodFault{Kind::Delay, ms, 0, {}}; }
  static MethodFault refuse(int32_t ret) { return MethodFault{Kind::Refuse, 0, ret, {}}; }
  static MethodFault failurePacket(std::string reason) { return MethodFault{Kind::FailurePacket, 0, 0, std::move(reason)}; }
  static MethodFault noAnswer() { return MethodFault{Kind::NoAnswer, 0, 0, {}}; }
  static MethodFault rawReply(std::string bytes) { return MethodFault{Kind::RawReply, 0, 0, std::move(bytes)}; }
};

// One envelope as the peer received it.
struct EnvelopeRecord {
  std::string method;
  bool hasUid = false;
  int64_t uid = 0;
  bool hasToken = false;
  std::string token;
  bool hasClientInfo = false;
  std::string deviceId;
  std::string param;
};

class RpcService {
 public:
  // The store must outlive the service.
  explicit RpcService(AccountStore& store);
  RpcService(const RpcService&) = delete;
  RpcService& operator=(const RpcService&) = delete;

  // Installs the "proxy" handler and the tunnel access login check on the
  // peer. The service must outlive the peer's use of them.
  void attach(ServicePeer& peer);

  // The "proxy" handler itself, for use without a network.
  CallReply handleProxy(const CallContext& context, const std::string& param);

  void setMethodFault(const std::string& method, MethodFault fault);
  void clearFaults();

  std::vector<EnvelopeRecord> calls() const;
  size_t callCount(const std::string& method) const;
  void clearCalls();

  // Seconds since 1970 for expiry; the system clock by default.
  void setClock(std::function<int64_t()> nowSeconds);

 private:
  int64_t now() const;

  AccountStore& store_;
  mutable std::mutex mutex_;
  std::map<std::string, MethodFault> faults_;
  std::vector<EnvelopeRecord> calls_;
  std::function<int64_t()> nowSeconds_;
};

}  // namespace servicepeer
