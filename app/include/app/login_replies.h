// What a login reply means for the user: signed in with the service's status, or a message in
// a box or in the error strip. The texts are translated through the function given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

enum class LoginKind { Email = 0, Account = 1, Anonymous = 2 };

struct LoginReplyOutcome {
  enum Display { SignedIn, Box, Strip };
  Display display = Strip;
  std::wstring text;  // the message of a box or the strip
  int32_t ret = 0;    // the service's result code (0 for a reply that did not parse)
  // Signed in: the service's status, and the anonymous account's new password.
  uint64_t uid = 0;
  std::string token;
  int64_t expire = 0;
  bool hasPassword = false;
  std::string password;
};

// Translation in the login window's context.
using LoginTranslate = std::function<std::wstring(const wchar_t* key)>;

LoginReplyOutcome interpretLoginReply(LoginKind kind, const std::string& reply, const LoginTranslate& translate);
// The strip text for a call that failed with the networking library's code.
std::wstring loginCallFailureText(int code, const LoginTranslate& translate);
// The format with its first "%d" replaced by the number; a format without one gets the number
// appended after a space. Nothing else in the format is interpreted.
std::wstring formatWithCode(const std::wstring& format, int code);
