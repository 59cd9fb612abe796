// The interfaces through which the library talks back to its callers. None
// has a virtual destructor: implementations are owned through shared
// pointers made with their concrete type, and the protected destructors keep
// anyone from deleting one through the interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {

// How a session completes one call (library-internal).
class RpcCallback {
 public:
  virtual void onResponse(const std::string& reply) = 0;
  // code -1 with "not connected", "call timeout", "session closed" or the
  // server's failure text.
  virtual void onFailure(int code, const std::string& reason) = 0;

 protected:
  ~RpcCallback() = default;
};

// The result of one call made through the RPC proxy (implemented by the
// application). Exactly one of the two is called per call.
class AsyncRpcCallbackBase {
 public:
  virtual void OnRpcSuccess(const std::string& reply) = 0;
  // The service's non-zero result, -4 (no login in time) or -1 (session failure).
  virtual void OnRpcFail(int code) = 0;

 protected:
  ~AsyncRpcCallbackBase() = default;
};

// Events of the tunnel access login (implemented by the application).
class IUdpAccessClientProtocol {
 public:
  virtual void OnNotify(const std::string& method, const std::string& param) = 0;
  virtual void OnLoginFail(int ret, const std::string& accessSrv, const std::string& externIP,
                           const std::string& ipCountry, const std::string& extraData) = 0;
  virtual void OnLoginSuccess(const std::string& externIP, const std::vector<std::string>& srvIPArray,
                              const std::string& ipCountry, const std::string& extraData) = 0;
  virtual void OnLogining() = 0;

 protected:
  ~IUdpAccessClientProtocol() = default;
};

// Tunnel packets from the server (implemented by the application). Called on
// a socket read thread once the session's lock has been released; while it
// runs, that socket's further packets wait.
class IAccessDataChannelProtocol {
 public:
  virtual bool OnRecvPacket(int channelId, const std::string& packet) = 0;
  // Around the packets a socket read thread found waiting together (kiv::ReceiveBatch):
  // Begin before the first of them reaches OnRecvPacket, End after the last and before the
  // thread waits for more, on that thread. A receiver may keep per-packet work until End.
  virtual void OnRecvBatchBegin() {}
  virtual void OnRecvBatchEnd() {}
  // After one or more batches' End, once their thread has gone on from handing packets in
  // order (no lock held): work a receiver kept for them that may run beside the next batches'
  // packets on another thread (a write of what they left to a device), on the same thread.
  virtual void OnRecvBatchesDone() {}

 protected:
  ~IAccessDataChannelProtocol() = default;
};

// The receiver a session hands data-channel packets to (library-internal).
class KivDataChannelBase {
 public:
  // A one-byte attribute of the channel that the library never asks for.
  virtual uint8_t channelAttribute() const = 0;
  virtual void deliver(int channelId, const std::string& packet) = 0;

 protected:
  ~KivDataChannelBase() = default;
};

}  // namespace kiv
