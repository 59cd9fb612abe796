// The face keeps Linux numbers for what passes through to the kernel, and Linux's layout
// for the address structures it hands over as bytes.
#include <stddef.h>

#include "linux_values.h"
#include "udp_fixture.h"

namespace {

// The # operator takes the argument before macro expansion, so FACE(AF_INET) gives the text
// "AF_INET" beside its number even where AF_INET is itself a macro. That text is the key
// linuxValue looks up, so both spellings must agree exactly.
#define FACE(name) {#name, static_cast<int>(name)}

// Compares the number seen through the WinSock headers with the one linuxValue gives from the
// Linux headers. The two sides are compiled in separate source files because both sets of headers
// define the same names. Structure offsets, size and alignment go through the same table under
// descriptive keys. A new entry needs a matching key in linuxValue.
TEST(Constants, PassThroughValuesMatchLinux) {
  struct Entry {
    const char* name;
    int value;
  } entries[] = {
      FACE(AF_UNSPEC),      FACE(AF_INET),        FACE(AF_INET6),         FACE(SOCK_STREAM),
      FACE(SOCK_DGRAM),     FACE(SOCK_RAW),       FACE(IPPROTO_IP),       FACE(IPPROTO_ICMP),
      FACE(IPPROTO_TCP),    FACE(IPPROTO_UDP),    FACE(IPPROTO_IPV6),     FACE(IPPROTO_ICMPV6),
      FACE(SOL_SOCKET),     FACE(SO_REUSEADDR),   FACE(SO_TYPE),          FACE(SO_ERROR),
      FACE(SO_BROADCAST),   FACE(SO_SNDBUF),      FACE(SO_RCVBUF),        FACE(SO_KEEPALIVE),
      FACE(SO_LINGER),      FACE(SO_RCVTIMEO),    FACE(SO_SNDTIMEO),      FACE(IP_TOS),
      FACE(IP_TTL),         FACE(IP_MULTICAST_TTL), FACE(IPV6_V6ONLY),    FACE(IPV6_UNICAST_HOPS),
      FACE(TCP_NODELAY),    FACE(MSG_OOB),        FACE(MSG_PEEK),         FACE(MSG_DONTROUTE),
      FACE(MSG_WAITALL),    FACE(SD_RECEIVE),     FACE(SD_SEND),          FACE(SD_BOTH),
      FACE(AI_PASSIVE),     FACE(AI_CANONNAME),   FACE(AI_NUMERICHOST),   FACE(AI_V4MAPPED),
      FACE(AI_ALL),         FACE(AI_ADDRCONFIG),  FACE(AI_NUMERICSERV),   FACE(NI_NUMERICHOST),
      FACE(NI_NUMERICSERV), FACE(NI_NOFQDN),      FACE(NI_NAMEREQD),      FACE(NI_DGRAM),
      FACE(NI_MAXHOST),     FACE(NI_MAXSERV),
      {"sockaddr_in.sin_port", offsetof(SOCKADDR_IN, sin_port)},
      {"sockaddr_in.sin_addr", offsetof(SOCKADDR_IN, sin_addr)},
      {"sockaddr_in6.sin6_flowinfo", offsetof(SOCKADDR_IN6, sin6_flowinfo)},
      {"sockaddr_in6.sin6_addr", offsetof(SOCKADDR_IN6, sin6_addr)},
      {"sockaddr_in6.sin6_scope_id", offsetof(SOCKADDR_IN6, sin6_scope_id)},
      {"sizeof sockaddr_storage", sizeof(SOCKADDR_STORAGE)},
      {"alignof sockaddr_storage", alignof(SOCKADDR_STORAGE)},
  };
  for (const Entry& e : entries) {
    // A key linuxValue lacks comes back as -1 and fails here, as long as the face's own value is
    // not -1.
    EXPECT_EQ(linuxValue(e.name), e.value) << e.name;
  }
}

// These numbers are written out because Linux has different ones or none: its EINTR is 4, while
// WSAEINTR is 10004.
TEST(Constants, WinsockOwnValuesKeepWin32Numbers) {
  EXPECT_EQ(10004, WSAEINTR);
  EXPECT_EQ(10022, WSAEINVAL);
  EXPECT_EQ(10035, WSAEWOULDBLOCK);
  EXPECT_EQ(10038, WSAENOTSOCK);
  EXPECT_EQ(10040, WSAEMSGSIZE);
  EXPECT_EQ(10048, WSAEADDRINUSE);
  EXPECT_EQ(10054, WSAECONNRESET);
  EXPECT_EQ(10060, WSAETIMEDOUT);
  // 0x8004667E is above the largest signed 32-bit number, so the cast gives the expected value
  // FIONBIO's signed type.
  EXPECT_EQ(static_cast<LONG>(0x8004667Eu), FIONBIO);
  EXPECT_EQ(0x0100, POLLRDNORM);
  // SOCKET is unsigned, so the invalid handle is all ones and a test for a negative value would
  // not find it.
  EXPECT_EQ(~static_cast<SOCKET>(0), INVALID_SOCKET);
  EXPECT_EQ(-1, SOCKET_ERROR);
}

}  // namespace
