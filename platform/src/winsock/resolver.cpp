// Name resolution: the C library's resolver, with results in WinSock's layout and errors.
#include <stdlib.h>
#include <string.h>

#include <new>
#include <vector>

#include "native.h"
#include "socket_object.h"

namespace native = platform::native;

namespace {

int wsaErrorOf(const native::ResolveResult& r) {
  switch (r.error) {
    case native::ResolveError::kNone: return 0;
    case native::ResolveError::kNoName: return WSAHOST_NOT_FOUND;
    case native::ResolveError::kAgain: return WSATRY_AGAIN;
    case native::ResolveError::kFail: return WSANO_RECOVERY;
    case native::ResolveError::kFamily: return WSAEAFNOSUPPORT;
    case native::ResolveError::kSocketType: return WSAESOCKTNOSUPPORT;
    case native::ResolveError::kService: return WSATYPE_NOT_FOUND;
    case native::ResolveError::kBadFlags: return WSAEINVAL;
    case native::ResolveError::kMemory: return WSA_NOT_ENOUGH_MEMORY;
    case native::ResolveError::kOverflow: return WSAEFAULT;
    case native::ResolveError::kSystem: return platform::wsaErrorFromErrno(r.systemErrno);
  }
  // Reached only by a value outside the enumeration's listed cases.
  return WSANO_RECOVERY;
}

// getaddrinfo and getnameinfo return the error code itself as well as leaving it as the last
// error; gethostname goes through failWith instead.
INT fail(int code) {
  WSASetLastError(code);
  return code;
}

// One allocation per entry: the entry, then its address, then its canonical name.
PADDRINFOA newEntry(const native::ResolvedAddress& r) {
  // On a 64-bit build an IPv4 entry named "host" takes 48 + 16 + 5 = 69 bytes, the last 5
  // including the terminator. A single free releases all of it, which freeaddrinfo relies on.
  size_t size = sizeof(ADDRINFOA) + r.addrLen + (r.hasCanonName ? r.canonName.size() + 1 : 0);
  // The zeroed block leaves ai_next null, which ends the list at the last entry, and ai_canonname
  // null when there is no name.
  auto* block = static_cast<unsigned char*>(calloc(1, size));
  if (!block) return nullptr;
  auto* entry = reinterpret_cast<PADDRINFOA>(block);
  entry->ai_flags = r.flags;
  entry->ai_family = r.family;
  entry->ai_socktype = r.socktype;
  entry->ai_protocol = r.protocol;
  entry->ai_addrlen = r.addrLen;
  entry->ai_addr = reinterpret_cast<struct sockaddr*>(block + sizeof(ADDRINFOA));
  memcpy(entry->ai_addr, r.addr, r.addrLen);
  if (r.hasCanonName) {
    entry->ai_canonname = reinterpret_cast<char*>(block + sizeof(ADDRINFOA) + r.addrLen);
    memcpy(entry->ai_canonname, r.canonName.c_str(), r.canonName.size() + 1);
  }
  return entry;
}

}  // namespace

INT getaddrinfo(PCSTR pNodeName, PCSTR pServiceName, const ADDRINFOA* pHints, PADDRINFOA* ppResult) {
  if (!ppResult) return fail(WSA_INVALID_PARAMETER);
  *ppResult = nullptr;
  if (!platform::winsockStarted()) return fail(WSANOTINITIALISED);
  if (!pNodeName && !pServiceName) return fail(WSAHOST_NOT_FOUND);
  std::vector<native::ResolvedAddress> found;
  native::ResolveResult r;
  // Running out of memory while results are collected becomes an error code here, so the exception
  // does not reach callers of this C interface.
  try {
    // Only these four hint fields are used. Null pointers stand for a call without hints, which
    // differs from hints that are all zero.
    r = pHints ? native::resolve(pNodeName, pServiceName, &pHints->ai_flags, &pHints->ai_family,
                                 &pHints->ai_socktype, &pHints->ai_protocol, &found)
               : native::resolve(pNodeName, pServiceName, nullptr, nullptr, nullptr, nullptr, &found);
  } catch (const std::bad_alloc&) {
    return fail(WSA_NOT_ENOUGH_MEMORY);
  }
  if (r.error != native::ResolveError::kNone) return fail(wsaErrorOf(r));
  PADDRINFOA head = nullptr;
  // Points at the link to fill next: head at first, then the last entry's ai_next. This keeps the
  // resolver's order and needs no special case for the first entry.
  PADDRINFOA* tail = &head;
  for (const native::ResolvedAddress& a : found) {
    PADDRINFOA e = newEntry(a);
    if (!e) {
      // Frees the entries built so far; *ppResult is still null, so the caller gets no partial
      // list.
      freeaddrinfo(head);
      return fail(WSA_NOT_ENOUGH_MEMORY);
    }
    *tail = e;
    tail = &e->ai_next;
  }
  *ppResult = head;
  return 0;
}

void freeaddrinfo(PADDRINFOA pAddrInfo) {
  while (pAddrInfo) {
    // Read before the free, since the link lies inside the block being released. A null list is a
    // no-op.
    PADDRINFOA next = pAddrInfo->ai_next;
    free(pAddrInfo);
    pAddrInfo = next;
  }
}

INT getnameinfo(const SOCKADDR* pSockaddr, socklen_t SockaddrLength, PCHAR pNodeBuffer, DWORD NodeBufferSize,
                PCHAR pServiceBuffer, DWORD ServiceBufferSize, INT Flags) {
  if (!platform::winsockStarted()) return fail(WSANOTINITIALISED);
  if (!pSockaddr || (!pNodeBuffer && !pServiceBuffer)) return fail(WSAEFAULT);
  // Either buffer may be null, but not both; a null one is passed with size 0 whatever size the
  // caller gave.
  native::ResolveResult r = native::nameInfo(pSockaddr, SockaddrLength, pNodeBuffer,
                                             pNodeBuffer ? NodeBufferSize : 0, pServiceBuffer,
                                             pServiceBuffer ? ServiceBufferSize : 0, Flags);
  if (r.error != native::ResolveError::kNone) return fail(wsaErrorOf(r));
  return 0;
}

int gethostname(char* name, int namelen) {
  if (!platform::winsockStarted()) return platform::failWith(WSANOTINITIALISED);
  if (!name || namelen <= 0) return platform::failWith(WSAEFAULT);
  char buf[256] = {};
  // The last byte of the zeroed buffer is held back, so strlen finds a terminator even when the
  // name fills the other 255.
  int rc = native::hostName(buf, sizeof buf - 1);
  if (rc < 0) return platform::failWith(platform::wsaErrorFromErrno(-rc));
  size_t len = strlen(buf);
  // A name of 9 characters needs namelen of at least 10. A shorter buffer fails with nothing
  // written, not with a cut name.
  if (len + 1 > static_cast<size_t>(namelen)) return platform::failWith(WSAEFAULT);
  memcpy(name, buf, len + 1);
  return 0;
}
