// A model: each library is an entry naming functions of a platform area, not a file.
#include "module_table.h"

#include <fwpmu.h>
#include <iphlpapi.h>
#include <textserv.h>
#include <windns.h>
#include <winuser.h>

namespace platform {

namespace {

// The cast drops the signature, so a caller must cast the pointer back to the function's real type
// before calling it.
template <class F>
FARPROC proc(F* f) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

const ModuleExport kIphlpapi[] = {
    {"ConvertInterfaceIndexToLuid", proc(&ConvertInterfaceIndexToLuid)},
    {"ConvertInterfaceLuidToIndex", proc(&ConvertInterfaceLuidToIndex)},
};

const ModuleExport kFwpuclnt[] = {
    {"FwpmEngineOpen0", proc(&FwpmEngineOpen0)},
    {"FwpmEngineClose0", proc(&FwpmEngineClose0)},
    {"FwpmSubLayerAdd0", proc(&FwpmSubLayerAdd0)},
    {"FwpmSubLayerDeleteByKey0", proc(&FwpmSubLayerDeleteByKey0)},
    {"FwpmSubLayerGetByKey0", proc(&FwpmSubLayerGetByKey0)},
    {"FwpmFilterAdd0", proc(&FwpmFilterAdd0)},
    {"FwpmFilterDeleteById0", proc(&FwpmFilterDeleteById0)},
    {"FwpmFreeMemory0", proc(&FwpmFreeMemory0)},
    {"FwpmGetAppIdFromFileName0", proc(&FwpmGetAppIdFromFileName0)},
};

const ModuleExport kDnsapi[] = {
    {"DnsFlushResolverCache", proc(&DnsFlushResolverCache)},
};

const ModuleExport kUser32[] = {
    {"UpdateLayeredWindow", proc(&UpdateLayeredWindow)},
    {"UpdateLayeredWindowIndirect", proc(&UpdateLayeredWindowIndirect)},
};

const ModuleExport kRiched20[] = {
    {"CreateTextServices", proc(&CreateTextServices)},
};

// Takes the array by reference so that N is deduced; a plain pointer does not compile here.
template <size_t N>
constexpr size_t countOf(const ModuleExport (&)[N]) {
  return N;
}

// Each row's address is the module's HMODULE, so rows must stay in place while handles are out.
// Names are compared exactly with a lower-cased request that has its extension: "User32" becomes
// "user32.dll" and matches, while a row spelled with capitals never would. A count of 0 means not
// loaded: GetModuleHandle finds nothing until LoadLibrary raises it.
ModuleEntry gEntries[] = {
    {"iphlpapi.dll", kIphlpapi, countOf(kIphlpapi), {0}},
    {"fwpuclnt.dll", kFwpuclnt, countOf(kFwpuclnt), {0}},
    {"dnsapi.dll", kDnsapi, countOf(kDnsapi), {0}},
    {"riched20.dll", kRiched20, countOf(kRiched20), {0}},
    // Loaded with the program, as the window functions are linked into it.
    {"user32.dll", kUser32, countOf(kUser32), {1}},
};

// Only its address is used, as a handle that cannot equal a row's address.
const char gProgram = 0;

}  // namespace

ModuleEntry* moduleEntries() { return gEntries; }
size_t moduleEntryCount() { return sizeof(gEntries) / sizeof(gEntries[0]); }

HMODULE programModule() { return reinterpret_cast<HMODULE>(const_cast<char*>(&gProgram)); }

}  // namespace platform
