/*
 * Ends the blocking waits of synchronous callers: each handler stores its outcome first and
 * signals the wait object last, so a thread woken by the signal finds the code or reply already
 * written.
 */
#include "kivnet/session_callback.h"

namespace kiv {
namespace udpcomm {

void DefaultSyncSessionCallback::onStarted(const std::string&) {
  result_ = 0;
  wait_->signal();
}

void DefaultSyncSessionCallback::onFailed(const std::string&) {
  result_ = -1;
  wait_->signal();
}

void DefaultSyncRpcCallback::onResponse(const std::string& reply) {
  response_ = reply;
  code_ = 0;
  wait_->signal();
}

void DefaultSyncRpcCallback::onResponse(std::string&& reply) {
  response_ = std::move(reply);
  code_ = 0;
  wait_->signal();
}

void DefaultSyncRpcCallback::onFailure(int code, const std::string&) {
  code_ = code;
  wait_->signal();
}

}  // namespace udpcomm
}  // namespace kiv
