// What a session method handler sees and what it answers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace servicepeer {

struct CallContext {
  uint64_t sessionId = 0;
  std::string clientPublicKey;  // 32 bytes
  std::string clientAddress;    // "a.b.c.d:port" the request came from
  std::string deviceKey;        // from the client's init block
  std::string appName;          // from the client's init block
  uint32_t reqId = 0;
  std::string method;
  bool oneWay = false;          // cmdtype 5 (or 9/10): any reply is discarded
};

struct CallReply {
  enum class Kind {
    Response,       // cmdtype 6 (fragmented: 11/12)
    Failure,        // cmdtype 16 (17/18); bytes are the reason text
    FinalResponse,  // cmdtype 23 (24/25): the session ends after it
    None,           // no answer at all (the request is still acknowledged)
  };
  Kind kind = Kind::Response;
  std::string bytes;
  // Answer this much later, without holding up other traffic.
  uint32_t delayMs = 0;
  // Largest slice of the compressed payload per packet; 0 means 1300. A
  // payload longer than one slice goes out as two or more fragments.
  size_t fragmentSlice = 0;

  static CallReply response(std::string b) { return CallReply{Kind::Response, std::move(b)}; }
  static CallReply failure(std::string reason) { return CallReply{Kind::Failure, std::move(reason)}; }
  static CallReply finalResponse(std::string b) { return CallReply{Kind::FinalResponse, std::move(b)}; }
  static CallReply none() { return CallReply{Kind::None, std::string()}; }
};

// Runs on the peer's service thread with no peer lock held: it may call the
// peer's API, but a slow handler holds up the whole peer (use delayMs). An
// exception becomes a failure answer carrying its what() text.
using CallHandler = std::function<CallReply(const CallContext& context, const std::string& param)>;

// "proxy" unwraps the call envelope and looks the service method up in a
// table of its own; these are the envelope's fields.
struct ServiceCall {
  uint64_t sessionId = 0;
  int64_t uid = 0;
  std::string token;
  std::string method;
  std::string param;
};
struct ServiceResult {
  int32_t ret = 0;
  std::string data;  // the method's serialised reply (sent when not empty)
};
using ServiceMethod = std::function<ServiceResult(const ServiceCall& call)>;

// The ret of an envelope whose service method nobody registered.
constexpr int32_t kRetUnknownServiceMethod = -404;

// "qauth" asks this for the login answer's ret (0 accepts).
using LoginCheck = std::function<int32_t(int64_t uid, const std::string& token)>;

// Receives the packets a client sends on data channels (1..255), unsealed
// and decompressed.
using ChannelReceiver = std::function<void(uint64_t sessionId, uint8_t channel, const std::string& packet)>;

}  // namespace servicepeer
