// IPv6 address and socket address types, which WinSock 2 keeps apart from winsock2.h.
#ifndef HARLUNE_WS2IPDEF_H
#define HARLUNE_WS2IPDEF_H

#include <winsock2.h>

struct in6_addr {
  union {
    union {
      UCHAR Byte[16];
      USHORT Word[8];
    } u;
    UCHAR s6_addr[16];
    USHORT s6_words[8];
  };
};

struct sockaddr_in6 {
  ADDRESS_FAMILY sin6_family;
  USHORT sin6_port;
  ULONG sin6_flowinfo;
  struct in6_addr sin6_addr;
  ULONG sin6_scope_id;
};

typedef struct in6_addr IN6_ADDR, *PIN6_ADDR, *LPIN6_ADDR;
typedef struct sockaddr_in6 SOCKADDR_IN6, *PSOCKADDR_IN6, *LPSOCKADDR_IN6;

static_assert(sizeof(SOCKADDR_IN6) == 28, "sockaddr_in6 is 28 bytes");

#define IN6ADDR_ANY_INIT {}

// UDP segmentation offloads (level IPPROTO_UDP). UDP_SEND_MSG_SIZE: a DWORD control message
// of WSASendMsg that cuts the message into datagrams of that size (the last may be shorter).
// UDP_RECV_MAX_COALESCED_SIZE: a DWORD socket option, non-zero to let the system join
// datagrams of one sender into one message; such a message comes with a UDP_COALESCED_INFO
// control message holding the size of its datagrams (a DWORD). Receive buffers must hold a
// whole joined message (64 KB), as on Windows.
#define UDP_SEND_MSG_SIZE 2
#define UDP_RECV_MAX_COALESCED_SIZE 3
#define UDP_COALESCED_INFO 3

// The interface a socket's unicast datagrams leave by, whatever the routing table says
// (a DWORD interface index: in network byte order at IPPROTO_IP, in host order at
// IPPROTO_IPV6; 0 lets the routing table choose again). What the socket receives is not
// restricted. An index that names no interface fails with WSAEADDRNOTAVAIL.
#define IP_UNICAST_IF 31
#define IPV6_UNICAST_IF 31

#endif
