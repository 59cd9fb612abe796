// How a synchronous session start and a synchronous call learn their result.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "kivnet/callbacks.h"
#include "kivnet/wait_object.h"

namespace kiv {
namespace udpcomm {

// The result of a session start.
class SessionCallBack {
 public:
  virtual ~SessionCallBack() = default;
  virtual void onStarted(const std::string& hostPort) {}
  virtual void onFailed(const std::string& hostPort) {}
};

class DefaultSyncSessionCallback final : public SessionCallBack {
 public:
  explicit DefaultSyncSessionCallback(std::shared_ptr<WaitObject> wait) : wait_(std::move(wait)) {}
  void onStarted(const std::string& hostPort) override;
  void onFailed(const std::string& hostPort) override;
  int result() const { return result_.load(); }

 private:
  std::shared_ptr<WaitObject> wait_;
  std::atomic<int> result_{-1};
};

// The completion `sendRpc` waits for.
class DefaultSyncRpcCallback final : public RpcCallback {
 public:
  explicit DefaultSyncRpcCallback(std::shared_ptr<WaitObject> wait) : wait_(std::move(wait)) {}
  void onResponse(const std::string& reply) override;
  // The same, keeping the reply's own buffer: a large answer is not copied.
  void onResponse(std::string&& reply);
  void onFailure(int code, const std::string& reason) override;
  int code() const { return code_.load(); }
  // Valid once the wait object is signalled.
  const std::string& response() const { return response_; }
  std::string takeResponse() { return std::move(response_); }

 private:
  std::shared_ptr<WaitObject> wait_;
  std::string response_;
  std::atomic<int> code_{-1};
};

}  // namespace udpcomm
}  // namespace kiv
