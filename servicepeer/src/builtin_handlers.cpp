/*
 * Builds call handlers as lambdas that keep copies of the callbacks they were given. The proxy and
 * login handlers parse the parameter as a protobuf message, ask a callback for the outcome and
 * reply with a serialized response. A parameter that does not parse ends in a failure reply before
 * any callback runs.
 */
#include "builtin_handlers.h"

#include "message_bytes.h"
#include "rpcproxy.pb.h"
#include "udplogin.pb.h"

namespace servicepeer {

namespace {

// Cuts at the last colon; with no colon, rfind gives npos and the whole string is returned.
std::string hostOf(const std::string& hostPort) { return hostPort.substr(0, hostPort.rfind(':')); }

}  // namespace

CallHandler makePingHandler() {
  return [](const CallContext&, const std::string&) { return CallReply::none(); };
}

CallHandler makeProxyHandler(std::function<ServiceMethod(const std::string& method)> lookup,
                             std::function<void(const std::string&)> log) {
  return [lookup, log](const CallContext& context, const std::string& param) {
    com::kiv::rpcproxy::proto::RpcProxyRequest request;
    if (!request.ParseFromString(param)) return CallReply::failure("bad proxy request");
    ServiceCall call;
    call.sessionId = context.sessionId;
    call.uid = request.uid();
    call.token = request.token();
    call.method = request.method();
    call.param = request.param();
    com::kiv::rpcproxy::proto::RpcProxyResponse response;
    ServiceMethod method = lookup(call.method);
    // An unknown method is still a normal response, with its own ret code; only a malformed
    // envelope is a failure.
    if (!method) {
      if (log) log("unknown service method " + call.method);
      response.set_ret(kRetUnknownServiceMethod);
    } else {
      ServiceResult result = method(call);
      response.set_ret(result.ret);
      if (!result.data.empty()) response.set_data(result.data);
    }
    return CallReply::response(serializeMessage(response));
  };
}

CallHandler makeQauthHandler(std::function<LoginCheck()> currentCheck) {
  return [currentCheck](const CallContext& context, const std::string& param) {
    com::kiv::im::proto::DevUserLoginRequest request;
    if (!request.ParseFromString(param)) return CallReply::failure("bad login request");
    LoginCheck check = currentCheck();
    com::kiv::im::proto::DevUserLoginResponse response;
    // The check is fetched anew for every login, so a replaced one takes effect at once; with none
    // set, ret is 0.
    response.set_ret(check ? check(request.uid(), request.token()) : 0);
    response.set_externip(hostOf(context.clientAddress));
    return CallReply::response(serializeMessage(response));
  };
}

}  // namespace servicepeer
