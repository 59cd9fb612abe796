// Interface identifiers: index and locally unique identifier (LUID).
#ifndef HARLUNE_NETIOAPI_H
#define HARLUNE_NETIOAPI_H

#include <windef.h>

typedef ULONG NET_IFINDEX, *PNET_IFINDEX;
typedef DWORD NETIO_STATUS;

typedef union _NET_LUID_LH {
  ULONG64 Value;
  struct {
    ULONG64 Reserved : 24;
    ULONG64 NetLuidIndex : 24;
    ULONG64 IfType : 16;
  } Info;
} NET_LUID_LH, *PNET_LUID_LH;

typedef NET_LUID_LH NET_LUID, *PNET_LUID;
typedef NET_LUID IF_LUID, *PIF_LUID;

#ifdef __cplusplus
extern "C" {
#endif

NETIO_STATUS WINAPI ConvertInterfaceIndexToLuid(NET_IFINDEX InterfaceIndex, PNET_LUID InterfaceLuid);
NETIO_STATUS WINAPI ConvertInterfaceLuidToIndex(const NET_LUID* InterfaceLuid, PNET_IFINDEX InterfaceIndex);

#ifdef __cplusplus
}
#endif

#endif
