// The session methods every peer answers out of the box.
#pragma once

#include <functional>
#include <string>

#include "servicepeer/call_handler.h"

namespace servicepeer {

// ".ping": the keep-alive; acknowledged, never answered.
CallHandler makePingHandler();

// "proxy": unwraps the call envelope, runs the service method that `lookup`
// finds (an empty function for an unknown one) and wraps its result.
CallHandler makeProxyHandler(std::function<ServiceMethod(const std::string& method)> lookup,
                             std::function<void(const std::string&)> log);

// "qauth": the tunnel access login; its ret comes from the current check.
CallHandler makeQauthHandler(std::function<LoginCheck()> currentCheck);

}  // namespace servicepeer
