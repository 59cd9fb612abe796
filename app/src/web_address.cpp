/*
 * Checks and escapes web addresses and opens them in the browser. openUrl passes on only what
 * isWebAddress accepts, because ShellExecuteW would also open files, programs and other schemes.
 */
#include "app/web_address.h"

#include <windows.h>
#include <shellapi.h>

#include <cctype>

#include "app/app_log.h"
#include "app/constants.h"
#include "app/text_convert.h"

namespace {

// prefix must be lower case, since only text is folded. A text shorter than prefix fails the size
// check before it is indexed.
bool startsWithNoCase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool isWebAddress(const std::string& url) {
  size_t hostStart = 0;
  if (startsWithNoCase(url, "https://"))
    hostStart = 8;
  else if (startsWithNoCase(url, "http://"))
    hostStart = 7;
  else
    return false;
  if (hostStart >= url.size() || url[hostStart] == '/') return false;
  for (char c : url) {
    // Control characters and spaces never belong in an address the browser is given.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string queryEscaped(const std::string& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that UTF-8 bytes from 0x80 up stay valid for isalnum and as kHex indexes: 0xC3
  // becomes %C3.
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string pricingPageUrl() { return webSiteUrl + "/pricing"; }

bool openUrl(const std::string& url) {
  if (!isWebAddress(url)) {
    APP_LOG(kAppLogWarning, "[MainWnd] Not opening '%s': not a web address", url.c_str());
    return false;
  }
  const INT_PTR code = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", utf8ToWide(url.c_str()).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // 32 and below are the shell's errors; the shell's own log says why.
  if (code <= 32) {
    APP_LOG(kAppLogWarning, "[MainWnd] '%s' was not opened in the browser (code %d)", url.c_str(), static_cast<int>(code));
    return false;
  }
  return true;
}
