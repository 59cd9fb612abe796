/*
 * Builds the serialized login request; the returned bytes still hold the token, so the caller has
 * to wipe them after sending.
 */
#include "kivnet/access_login_request.h"

#include <atomic>

#include "kivnet/client_info.h"
#include "kivnet/clock.h"
#include "kivnet/wipe_string.h"
#include "message_bytes.h"
#include "udplogin.pb.h"

namespace {

int64_t nextLoginSeq() {
  // Seeded once from the clock in milliseconds, then raised atomically, so requests built on
  // different threads never share a number.
  static std::atomic<int64_t> counter{int64_t(kiv::nowMicros() / 1000)};
  return counter.fetch_add(1);
}

}  // namespace

std::string buildLoginRequest(int64_t uid, const std::string& token) {
  com::kiv::im::proto::DevUserLoginRequest request;
  request.set_uid(uid);
  request.set_token(token);
  kiv::fillClientInfo(request.mutable_client_info());
  request.set_seq(nextLoginSeq());
  std::string bytes = serializeMessage(request);
  // The message's own copy of the token goes with it.
  kiv::wipeString(*request.mutable_token());
  return bytes;
}
