// IP helper: the IPv4 routing table, adapters and interface identifiers.
// Interface indexes are the Linux interface indexes; addresses in the
// records are in network byte order, as the IP helper has them.
#ifndef HARLUNE_IPHLPAPI_H
#define HARLUNE_IPHLPAPI_H

#include <windef.h>
#include <winerror.h>

#include <ipexport.h>
#include <iprtrmib.h>
#include <iptypes.h>
#include <netioapi.h>

// Route creation answers this for a route that is already there.
#ifndef ERROR_OBJECT_ALREADY_EXISTS
#define ERROR_OBJECT_ALREADY_EXISTS 5010L
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Size probe: a too small buffer (or none) gives ERROR_INSUFFICIENT_BUFFER and
// the size needed; no route at all gives ERROR_NO_DATA.
DWORD WINAPI GetIpForwardTable(PMIB_IPFORWARDTABLE pIpForwardTable, PULONG pdwSize, BOOL bOrder);

// ERROR_OBJECT_ALREADY_EXISTS for a route that is there, ERROR_NOT_FOUND for
// an unknown interface, ERROR_BAD_ARGUMENTS when the system refuses the next
// hop, ERROR_ACCESS_DENIED without the right to change routes.
DWORD WINAPI CreateIpForwardEntry(PMIB_IPFORWARDROW pRoute);
DWORD WINAPI DeleteIpForwardEntry(PMIB_IPFORWARDROW pRoute);

// The route the system would choose for dwDestAddr (network order), as the table holds it:
// its destination, mask, next hop, interface and metric. ERROR_NOT_FOUND when none leads there
// or the one chosen goes by a link without carrier (out of use, as the table in use leaves it).
DWORD WINAPI GetBestRoute(DWORD dwDestAddr, DWORD dwSourceAddr, PMIB_IPFORWARDROW pBestRoute);

// Size probe: ERROR_BUFFER_OVERFLOW and the size needed; no adapter gives
// ERROR_NO_DATA.
DWORD WINAPI GetAdaptersInfo(PIP_ADAPTER_INFO AdapterInfo, PULONG SizePointer);
DWORD WINAPI GetPerAdapterInfo(ULONG IfIndex, PIP_PER_ADAPTER_INFO pPerAdapterInfo, PULONG pOutBufLen);

// Size probe: ERROR_INSUFFICIENT_BUFFER and the size needed.
DWORD WINAPI GetInterfaceInfo(PIP_INTERFACE_INFO pIfTable, PULONG dwOutBufLen);

// AdapterName is "\DEVICE\TCPIP_" followed by the adapter's GUID text.
DWORD WINAPI GetAdapterIndex(LPWSTR AdapterName, PULONG IfIndex);

DWORD WINAPI FlushIpNetTable(DWORD dwIfIndex);

#ifdef __cplusplus
}
#endif

#endif
