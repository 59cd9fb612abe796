/*
 * Turns a host text into IPv4 addresses with getaddrinfo. resolve_host first takes the text as a
 * numeric address and tries a name lookup only when GETADDR_RESOLVE allows it; resolve_host_ipv4
 * builds on it, copies out the first IPv4 address and frees the list.
 */
#include "tunproxy/resolve_host.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "tunproxy/error_text.h"
#include "tunproxy/log.h"

namespace {

constexpr uint32_t RESOLVE_ERROR_FLAGS = 0x4000021;

}  // namespace

// Returns 0 or the getaddrinfo code. On 0 the caller owns *result and must release it with
// freeaddrinfo.
int resolve_host(unsigned int flags, const char* host, addrinfo** result) {
  ENGINE_ASSERT_TEXT(result != nullptr, "res");
  if (result == nullptr) {
    return WSAEINVAL;
  }
  if (host == nullptr) {
    host = "::";
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  int status = getaddrinfo(host, nullptr, &hints, result);
  if (status == 0) {
    return 0;
  }
  const uint32_t level = (flags & GETADDR_FATAL) ? M_FATAL : RESOLVE_ERROR_FLAGS;
  // WSANO_RECOVERY ends the attempt even when lookups are allowed, and is logged as a parse
  // failure.
  if ((flags & GETADDR_RESOLVE) && status != WSANO_RECOVERY) {
    hints.ai_flags &= ~AI_NUMERICHOST;
    ENGINE_LOG(0x46000087, "GETADDRINFO flags=0x%04x ai_family=%d ai_socktype=%d", hints.ai_flags, hints.ai_family,
               hints.ai_socktype);
    status = getaddrinfo(host, nullptr, &hints, result);
    if (status != 0) {
      mem_arena arena{};
      ENGINE_LOG(level, "RESOLVE: Cannot resolve host address: %s: %s", host,
                 win32_error_text(static_cast<uint32_t>(status), &arena));
      arena_free(&arena);
    }
  } else {
    ENGINE_LOG(level, "RESOLVE: Cannot parse IP address: %s", host);
  }
  return status;
}

// On false, *address is left untouched.
bool resolve_host_ipv4(unsigned int flags, const char* host, uint32_t* address) {
  addrinfo* list = nullptr;
  if (resolve_host(flags, host, &list) != 0 || list == nullptr) {
    return false;
  }
  bool found = false;
  for (const addrinfo* entry = list; entry != nullptr && !found; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
      sockaddr_in in{};
      // Copied instead of read through a cast pointer, which avoids alignment and aliasing
      // trouble.
      memcpy(&in, entry->ai_addr, sizeof(in));
      uint32_t network;
      memcpy(&network, &in.sin_addr, sizeof(network));
      *address = (flags & GETADDR_HOST_ORDER) ? ntohl(network) : network;
      found = true;
    }
  }
  freeaddrinfo(list);
  return found;
}
