// Microsoft's WinSock extensions: WSARecvMsg, reached through WSAIoctl, and the macros that
// walk the control messages of a WSAMSG.
#ifndef HARLUNE_MSWSOCK_H
#define HARLUNE_MSWSOCK_H

#include <winsock2.h>

typedef INT(WINAPI* LPFN_WSARECVMSG)(SOCKET s, LPWSAMSG lpMsg, LPDWORD lpdwNumberOfBytesRecvd,
                                     LPWSAOVERLAPPED lpOverlapped,
                                     LPWSAOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine);

// A brace initialiser, not an expression: give it to a GUID variable first, then pass that
// variable's address to WSAIoctl.
#define WSAID_WSARECVMSG {0xf689d7c8, 0x6f1f, 0x436b, {0x8a, 0x53, 0xe5, 0x4f, 0xe3, 0x51, 0xc3, 0x22}}

#define MAX_NATURAL_ALIGNMENT sizeof(ULONGLONG)
// Rounds up to a multiple of the alignment, which must be a power of two: with 8, a length of 13
// gives (13 + 7) & ~7 = 16.
#define WSA_CMSGHDR_ALIGN(length) (((length) + alignof(WSACMSGHDR) - 1) & (~(alignof(WSACMSGHDR) - 1)))
#define WSA_CMSGDATA_ALIGN(length) (((length) + MAX_NATURAL_ALIGNMENT - 1) & (~(MAX_NATURAL_ALIGNMENT - 1)))
#define WSA_CMSG_FIRSTHDR(msg) \
  (((msg)->Control.len >= sizeof(WSACMSGHDR)) ? (LPWSACMSGHDR)(msg)->Control.buf : (LPWSACMSGHDR)NULL)
// A null cmsg starts the walk. Otherwise the step is cmsg_len rounded up, and the walk ends with
// null once a whole header no longer fits in the control buffer.
#define WSA_CMSG_NXTHDR(msg, cmsg)                                                                    \
  (((cmsg) == NULL) ? WSA_CMSG_FIRSTHDR(msg)                                                         \
                    : ((((PUCHAR)(cmsg) + WSA_CMSGHDR_ALIGN((cmsg)->cmsg_len) + sizeof(WSACMSGHDR)) > \
                        (PUCHAR)((msg)->Control.buf) + (msg)->Control.len)                           \
                           ? (LPWSACMSGHDR)NULL                                                      \
                           : (LPWSACMSGHDR)((PUCHAR)(cmsg) + WSA_CMSGHDR_ALIGN((cmsg)->cmsg_len))))
#define WSA_CMSG_DATA(cmsg) ((PUCHAR)(cmsg) + WSA_CMSGDATA_ALIGN(sizeof(WSACMSGHDR)))
// SPACE counts the padding after the data and sizes the buffer; LEN leaves it out and goes into
// cmsg_len. With a 16-byte header aligned to 8, 4 data bytes need 24 and 20.
#define WSA_CMSG_SPACE(length) (WSA_CMSGDATA_ALIGN(sizeof(WSACMSGHDR) + WSA_CMSGHDR_ALIGN(length)))
#define WSA_CMSG_LEN(length) (WSA_CMSGDATA_ALIGN(sizeof(WSACMSGHDR)) + length)

#endif
