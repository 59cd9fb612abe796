#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include <windows.h>

// The processors are the ones this process may run on (its affinity), so that a process
// pinned to a few cores sizes its pools to them, as one started with an affinity mask would.
namespace {

DWORD usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return DWORD(count);
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? DWORD(online) : 1;
}

}  // namespace

void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo) {
  if (!lpSystemInfo) return;
  std::memset(lpSystemInfo, 0, sizeof *lpSystemInfo);
#if defined(__x86_64__)
  lpSystemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  lpSystemInfo->dwProcessorType = 8664;
#elif defined(__aarch64__)
  lpSystemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__i386__)
  lpSystemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
  lpSystemInfo->dwProcessorType = 586;
#else
  lpSystemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
  long page = sysconf(_SC_PAGESIZE);
  lpSystemInfo->dwPageSize = page > 0 ? DWORD(page) : 4096;
  lpSystemInfo->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x10000));
  lpSystemInfo->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x7FFFFFFEFFFF));
  DWORD processors = usableProcessors();
  lpSystemInfo->dwNumberOfProcessors = processors;
  lpSystemInfo->dwActiveProcessorMask =
      processors >= sizeof(DWORD_PTR) * 8 ? ~DWORD_PTR(0) : (DWORD_PTR(1) << processors) - 1;
  lpSystemInfo->dwAllocationGranularity = 65536;
}
