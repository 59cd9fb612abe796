// The service methods: request bytes in, the envelope's ret and reply bytes out.
#pragma once

#include <cstdint>
#include <string>

#include "servicepeer/account_store.h"
#include "servicepeer/call_handler.h"

namespace servicepeer {

struct MethodRequest {
  std::string method;
  std::string param;
  std::string deviceId;
  int64_t now = 0;
};

// False for a method the service does not have.
bool runServiceMethod(AccountStore& store, const MethodRequest& request, ServiceResult& result);

}  // namespace servicepeer
