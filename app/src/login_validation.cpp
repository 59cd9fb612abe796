#include "app/login_validation.h"

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isLocalPartChar(char c) {
  return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
bool isDomainChar(char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '-'; }

}  // namespace

// Matched by hand rather than with a regular-expression engine: the address is whatever the
// user typed or pasted, and a backtracking engine recurses once per character, which a long
// enough paste turns into a stack overflow.
bool isValidLoginEmail(const std::string& email) {
  const size_t at = email.find('@');
  if (at == std::string::npos || at == 0) return false;
  for (size_t i = 0; i < at; ++i) {
    if (!isLocalPartChar(email[i])) return false;
  }
  const std::string domain = email.substr(at + 1);
  for (char c : domain) {
    if (!isDomainChar(c)) return false;
  }
  // The top-level part holds letters only, so it begins after the last dot.
  const size_t dot = domain.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const size_t topLevel = domain.size() - dot - 1;
  if (topLevel < 2) return false;
  for (size_t i = dot + 1; i < domain.size(); ++i) {
    if (!isAsciiLetter(domain[i])) return false;
  }
  return true;
}

bool isValidLoginPassword(const std::string& password) { return password.size() >= 6; }

bool isValidAccountId(const std::string& accountId) {
  if (accountId.size() < 4) return false;
  for (char c : accountId) {
    if (!isAsciiLetter(c) && !isAsciiDigit(c)) return false;
  }
  return true;
}

const wchar_t* emailLoginInputError(const std::string& email, const std::string& password) {
  if (!isValidLoginEmail(email)) return L"error_invalid_email";
  if (!isValidLoginPassword(password)) return L"error_invalid_password";
  return nullptr;
}

const wchar_t* accountLoginInputError(const std::string& accountId, const std::string& password) {
  if (!isValidAccountId(accountId)) return L"error_invalid_account";
  if (!isValidLoginPassword(password)) return L"error_invalid_password";
  return nullptr;
}
