// Resolver and address-text functions of WinSock 2.
#ifndef HARLUNE_WS2TCPIP_H
#define HARLUNE_WS2TCPIP_H

#include <winsock2.h>
#include <ws2ipdef.h>

#define INET_ADDRSTRLEN 22
#define INET6_ADDRSTRLEN 65
#define NI_MAXHOST 1025
#define NI_MAXSERV 32

#define AI_PASSIVE 0x0001
#define AI_CANONNAME 0x0002
#define AI_NUMERICHOST 0x0004
#define AI_V4MAPPED 0x0008
#define AI_ALL 0x0010
#define AI_ADDRCONFIG 0x0020
#define AI_NUMERICSERV 0x0400

#define NI_NUMERICHOST 1
#define NI_NUMERICSERV 2
#define NI_NOFQDN 4
#define NI_NAMEREQD 8
#define NI_DGRAM 16

#define EAI_AGAIN WSATRY_AGAIN
#define EAI_BADFLAGS WSAEINVAL
#define EAI_FAIL WSANO_RECOVERY
#define EAI_FAMILY WSAEAFNOSUPPORT
#define EAI_MEMORY WSA_NOT_ENOUGH_MEMORY
#define EAI_NONAME WSAHOST_NOT_FOUND
#define EAI_SERVICE WSATYPE_NOT_FOUND
#define EAI_SOCKTYPE WSAESOCKTNOSUPPORT
// Same value as EAI_NONAME, so a switch cannot have a case for both.
#define EAI_NODATA EAI_NONAME

// Here ai_canonname comes before ai_addr and ai_addrlen is a size_t; some other systems differ, so
// fill the fields by name rather than by position.
typedef struct addrinfo {
  int ai_flags;
  int ai_family;
  int ai_socktype;
  int ai_protocol;
  size_t ai_addrlen;
  char* ai_canonname;
  struct sockaddr* ai_addr;
  struct addrinfo* ai_next;
} ADDRINFOA, *PADDRINFOA;

// Returns 0 or a WSA error code (also left in WSAGetLastError).
INT getaddrinfo(PCSTR pNodeName, PCSTR pServiceName, const ADDRINFOA* pHints, PADDRINFOA* ppResult);
// Frees the whole list from getaddrinfo, following ai_next, so pass the head and copy out
// addresses still needed.
void freeaddrinfo(PADDRINFOA pAddrInfo);
INT getnameinfo(const SOCKADDR* pSockaddr, socklen_t SockaddrLength, PCHAR pNodeBuffer,
                DWORD NodeBufferSize, PCHAR pServiceBuffer, DWORD ServiceBufferSize, INT Flags);
// Returns 1 on success, 0 for text that is not a valid address and -1 for an unsupported family,
// so test for 1.
INT inet_pton(INT Family, PCSTR pszAddrString, PVOID pAddrBuf);
PCSTR inet_ntop(INT Family, const VOID* pAddr, PSTR pStringBuf, size_t StringBufSize);

#endif
