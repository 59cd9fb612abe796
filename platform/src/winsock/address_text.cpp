// Address text: inet_pton/inet_ntop and the IPv4-only forms.
#include <errno.h>
#include <stdio.h>

#include "native.h"
#include "socket_object.h"

namespace native = platform::native;

INT inet_pton(INT Family, PCSTR pszAddrString, PVOID pAddrBuf) {
  if (Family != AF_INET && Family != AF_INET6) {
    WSASetLastError(WSAEAFNOSUPPORT);
    return -1;
  }
  if (!pszAddrString || !pAddrBuf) {
    WSASetLastError(WSAEFAULT);
    return -1;
  }
  int rc = native::textToAddress(Family, pszAddrString, pAddrBuf);
  if (rc < 0) {
    WSASetLastError(platform::wsaErrorFromErrno(-rc));
    return -1;
  }
  // Results that are not negative go back unchanged, with no last error set.
  return rc;
}

PCSTR inet_ntop(INT Family, const VOID* pAddr, PSTR pStringBuf, size_t StringBufSize) {
  if (Family != AF_INET && Family != AF_INET6) {
    WSASetLastError(WSAEAFNOSUPPORT);
    return nullptr;
  }
  // The size is checked before it is narrowed to unsigned: 0x100000010 would otherwise be cut to
  // 16 and pass for a small buffer.
  if (!pAddr || !pStringBuf || StringBufSize > 0xFFFFFFFFu) {
    WSASetLastError(WSA_INVALID_PARAMETER);
    return nullptr;
  }
  int rc = native::addressToText(Family, pAddr, pStringBuf, static_cast<unsigned>(StringBufSize));
  if (rc < 0) {
    // Too small a buffer is an invalid parameter to WinSock.
    WSASetLastError(rc == -ENOSPC ? WSA_INVALID_PARAMETER : platform::wsaErrorFromErrno(-rc));
    return nullptr;
  }
  return pStringBuf;
}

ULONG inet_addr(const char* cp) {
  unsigned v;
  if (!cp || !*cp || !native::parseDotted(cp, &v)) return INADDR_NONE;
  return v;
}

char* inet_ntoa(struct in_addr in) {
  static thread_local char text[16];
  snprintf(text, sizeof text, "%u.%u.%u.%u", in.S_un.S_un_b.s_b1, in.S_un.S_un_b.s_b2, in.S_un.S_un_b.s_b3,
           in.S_un.S_un_b.s_b4);
  return text;
}
