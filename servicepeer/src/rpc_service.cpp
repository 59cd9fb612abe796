/*
 * Answers the "proxy" call: it unpacks the envelope, records it, applies a fault set for its
 * method and otherwise runs that method on the store. attach hooks this into a ServicePeer
 * together with a login check that uses the same store and clock. One mutex guards the clock, the
 * recorded calls and the faults; it is released before a service method runs.
 */
#include "servicepeer/rpc_service.h"

#include <ctime>

#include "imcommdata.pb.h"
#include "message_bytes.h"
#include "rpc_methods.h"
#include "rpcproxy.pb.h"
#include "servicepeer/service_peer.h"

namespace servicepeer {

RpcService::RpcService(AccountStore& store) : store_(store) {}

// Both callbacks capture this, so the service must outlive the peer's use of them.
void RpcService::attach(ServicePeer& peer) {
  peer.registerHandler("proxy", [this](const CallContext& context, const std::string& param) {
    return handleProxy(context, param);
  });
  peer.setLoginCheck([this](int64_t uid, const std::string& token) { return store_.accessLoginRet(uid, token, now()); });
}

void RpcService::setClock(std::function<int64_t()> nowSeconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  nowSeconds_ = std::move(nowSeconds);
}

// The clock is copied under the lock and called outside it, so a clock that calls back into this
// service does not deadlock. Without one, system time in seconds is used.
int64_t RpcService::now() const {
  std::function<int64_t()> clock;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    clock = nowSeconds_;
  }
  return clock ? clock() : int64_t(std::time(nullptr));
}

CallReply RpcService::handleProxy(const CallContext&, const std::string& param) {
  com::kiv::rpcproxy::proto::RpcProxyRequest envelope;
  // An envelope that does not parse is neither recorded nor counted.
  if (!envelope.ParseFromString(param)) return CallReply::failure("bad proxy request");

  EnvelopeRecord record;
  record.method = envelope.method();
  // Presence is kept beside the value because an absent uid reads as 0, just like a uid sent as 0.
  record.hasUid = envelope.has_uid();
  record.uid = envelope.uid();
  record.hasToken = envelope.has_token();
  record.token = envelope.token();
  record.hasClientInfo = envelope.has_client_info();
  record.deviceId = envelope.client_info().deviceid();
  record.param = envelope.param();
  MethodFault fault;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the fault is applied, so calls that get no answer or name an unknown method
    // count too.
    calls_.push_back(record);
    auto it = faults_.find(record.method);
    if (it != faults_.end()) fault = it->second;
  }

  // These three kinds end the call without running the method or building a response envelope.
  // Refuse and Delay go on below.
  switch (fault.kind) {
    case MethodFault::Kind::FailurePacket:
      return CallReply::failure(fault.bytes);
    case MethodFault::Kind::NoAnswer:
      return CallReply::none();
    case MethodFault::Kind::RawReply:
      return CallReply::response(fault.bytes);
    default:
      break;
  }

  com::kiv::rpcproxy::proto::RpcProxyResponse response;
  if (fault.kind == MethodFault::Kind::Refuse) {
    response.set_ret(fault.ret);
  } else {
    MethodRequest request{record.method, record.param, record.deviceId, now()};
    ServiceResult result;
    if (!runServiceMethod(store_, request, result)) {
      response.set_ret(kRetUnknownServiceMethod);
    } else {
      response.set_ret(result.ret);
      // A refused login still has kRetOk here, so its message is sent; kRetBadRequest goes out
      // without data.
      if (result.ret == kRetOk) response.set_data(result.data);
    }
  }
  CallReply reply = CallReply::response(serializeMessage(response));
  // The method has already run, so its effects on the store come at once and only the answer
  // waits.
  if (fault.kind == MethodFault::Kind::Delay) reply.delayMs = fault.delayMs;
  return reply;
}

// A fault holds for every later call of the method until it is replaced, set to None or cleared.
void RpcService::setMethodFault(const std::string& method, MethodFault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fault.kind == MethodFault::Kind::None) {
    faults_.erase(method);
  } else {
    faults_[method] = std::move(fault);
  }
}

void RpcService::clearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
}

std::vector<EnvelopeRecord> RpcService::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

size_t RpcService::callCount(const std::string& method) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t count = 0;
  for (const EnvelopeRecord& record : calls_) count += record.method == method;
  return count;
}

void RpcService::clearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

}  // namespace servicepeer
