// The filtering platform's management functions, as far as the DNS block uses them.
//
// A model over nftables: a dynamic session is a table of its own that the kernel removes
// when the session's netlink socket closes, so its filters go with the session or with
// the process; a sublayer is a table that stays (it names the sublayer, holds no rules);
// the connect layers are rules on the output and forward hooks, which judge untracked
// packets as the first packet of a new flow (platform/src/wfp/chains.h). This program's own
// traffic is the traffic of the sockets the winsock area opens, which carry a socket mark.
#ifndef HARLUNE_FWPMU_H
#define HARLUNE_FWPMU_H

#include <windef.h>
#include <winerror.h>
#include <securitybaseapi.h>
#include <fwpmtypes.h>

#define RPC_C_AUTHN_NONE 0
#define RPC_C_AUTHN_WINNT 10
#define RPC_C_AUTHN_DEFAULT 0xFFFFFFFFL

#define FWP_E_CONDITION_NOT_FOUND ((DWORD)0x80320002L)
#define FWP_E_FILTER_NOT_FOUND ((DWORD)0x80320003L)
#define FWP_E_LAYER_NOT_FOUND ((DWORD)0x80320004L)
#define FWP_E_SUBLAYER_NOT_FOUND ((DWORD)0x80320007L)
#define FWP_E_NOT_FOUND ((DWORD)0x80320008L)
#define FWP_E_ALREADY_EXISTS ((DWORD)0x80320009L)
#define FWP_E_NULL_POINTER ((DWORD)0x8032001CL)
#define FWP_E_INVALID_WEIGHT ((DWORD)0x80320025L)
#define FWP_E_TYPE_MISMATCH ((DWORD)0x80320027L)
#define FWP_E_INVALID_PARAMETER ((DWORD)0x80320035L)

struct _SEC_WINNT_AUTH_IDENTITY_W;
typedef struct _SEC_WINNT_AUTH_IDENTITY_W SEC_WINNT_AUTH_IDENTITY_W;

inline constexpr GUID FWPM_LAYER_ALE_AUTH_CONNECT_V4 = {
    0xc38d57d1, 0x05a7, 0x4c33, {0x90, 0x4f, 0x7f, 0xbc, 0xee, 0xe6, 0x0e, 0x82}};
inline constexpr GUID FWPM_LAYER_ALE_AUTH_CONNECT_V6 = {
    0x4a72393b, 0x319f, 0x44bc, {0x84, 0xc3, 0xba, 0x54, 0xdc, 0xb3, 0xb6, 0xb4}};
inline constexpr GUID FWPM_CONDITION_IP_REMOTE_PORT = {
    0xc35a604d, 0xd22b, 0x4e1a, {0x91, 0xb4, 0x68, 0xf6, 0x74, 0xee, 0x67, 0x4b}};
inline constexpr GUID FWPM_CONDITION_IP_LOCAL_PORT = {
    0x0c1ba1af, 0x5765, 0x453f, {0xaf, 0x22, 0xa8, 0xf7, 0x91, 0xac, 0x77, 0x5b}};
inline constexpr GUID FWPM_CONDITION_ALE_APP_ID = {
    0xd78e1e87, 0x8644, 0x4ea5, {0x94, 0x37, 0xd8, 0x09, 0xec, 0xef, 0xc9, 0x71}};
inline constexpr GUID FWPM_CONDITION_IP_LOCAL_INTERFACE = {
    0x4cd62a49, 0x59c3, 0x4969, {0xb7, 0xf3, 0xbd, 0xa5, 0xd3, 0x28, 0x90, 0xa4}};
inline constexpr GUID FWPM_CONDITION_IP_LOCAL_ADDRESS = {
    0xd9ee00de, 0xc1ef, 0x4617, {0xbf, 0xe3, 0xff, 0xd8, 0xf5, 0xa0, 0x89, 0x57}};
inline constexpr GUID FWPM_CONDITION_IP_REMOTE_ADDRESS = {
    0xb235ae9a, 0x1d64, 0x49b8, {0xa4, 0x4c, 0x5f, 0xf3, 0xd9, 0x09, 0x50, 0x45}};
inline constexpr GUID FWPM_CONDITION_IP_PROTOCOL = {
    0x3971ef2b, 0x623e, 0x4f9a, {0x8c, 0xb1, 0x6e, 0x79, 0xb8, 0x06, 0xb9, 0xa7}};
inline constexpr GUID FWPM_CONDITION_FLAGS = {
    0x632ce23b, 0x5167, 0x435c, {0x86, 0xd7, 0xe9, 0x03, 0x68, 0x4a, 0xa8, 0x0c}};

// Flags of FWPM_CONDITION_FLAGS: traffic to this computer itself.
#define FWP_CONDITION_FLAG_IS_LOOPBACK 0x00000001

extern "C" {

// Only the local engine; a session with FWPM_SESSION_FLAG_DYNAMIC holds filters.
DWORD WINAPI FwpmEngineOpen0(const wchar_t* serverName, UINT32 authnService,
                             SEC_WINNT_AUTH_IDENTITY_W* authIdentity, const FWPM_SESSION0* session,
                             HANDLE* engineHandle);
DWORD WINAPI FwpmEngineClose0(HANDLE engineHandle);

// Sublayers are added outside dynamic sessions and stay until deleted.
DWORD WINAPI FwpmSubLayerAdd0(HANDLE engineHandle, const FWPM_SUBLAYER0* subLayer, PSECURITY_DESCRIPTOR sd);
DWORD WINAPI FwpmSubLayerDeleteByKey0(HANDLE engineHandle, const GUID* key);
// The copy is released with FwpmFreeMemory0.
DWORD WINAPI FwpmSubLayerGetByKey0(HANDLE engineHandle, const GUID* key, FWPM_SUBLAYER0** subLayer);

// Filters on the two connect layers, with conditions on the remote and local ports, the IP protocol,
// the local interface, this program's own application id and a remote network (IPv4 address
// and mask, IPv6 prefix), each matched for equality, and on the loopback flag (all of the
// flags set). A block fails the connection at
// once, as the connect layer's does; connections made before it are authorised again on
// their next packet, as they are when the policy changes, so a block stops them too.
DWORD WINAPI FwpmFilterAdd0(HANDLE engineHandle, const FWPM_FILTER0* filter, PSECURITY_DESCRIPTOR sd, UINT64* id);
DWORD WINAPI FwpmFilterDeleteById0(HANDLE engineHandle, UINT64 id);

void WINAPI FwpmFreeMemory0(void** p);

// The application id of a program file; the file must exist.
DWORD WINAPI FwpmGetAppIdFromFileName0(const wchar_t* fileName, FWP_BYTE_BLOB** appId);

}  // extern "C"

#endif
