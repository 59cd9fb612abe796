// What the login dialog tells the start-up loop when it ends.
#pragma once

#include <cstdint>
#include <string>

struct LoginResult {
  bool success = false;
  std::string token;    // the signed-in user's session token
  std::string uidText;  // the account id as decimal text
  int32_t loginType = 0;  // 0 e-mail, 1 account id, 2 anonymous
};
