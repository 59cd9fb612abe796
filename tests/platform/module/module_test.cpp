/*
 * Checks the Windows module calls as a program uses them: loading and freeing by name, looking up
 * functions and handles, and asking for the program's path. A load hands out a handle that the
 * lookups take, and a matching free gives it back. Loads and hidden names outlast a single test in
 * the same process, so each test frees what it loaded and shows again what it hid. Running out of
 * memory is tried in a child process, whose exit code and error output carry the result.
 */
#include <windows.h>

#include <platform/module_faults.h>

#include <gtest/gtest.h>

#include <string>

#include "address_space_cap.h"

namespace {

// Loads a library by a name far longer than the memory left for copying it, and ends the
// process: 0 when the load failed with ERROR_NOT_ENOUGH_MEMORY, 1 when it succeeded, 2 on
// another error, 3 when an exception came out.
[[noreturn]] void loadWithoutMemory(bool wide) {
  // Both names are built before the cap is set, since 16 MiB of characters would not fit in the 4
  // MiB left afterwards.
  const size_t length = size_t{16} << 20;
  const std::string narrowName(length, 'a');
  const std::wstring wideName(length, L'a');
  limitAddressSpace(size_t{4} << 20);
  try {
    const HMODULE module = wide ? LoadLibraryW(wideName.c_str()) : LoadLibraryA(narrowName.c_str());
    _exit(module != nullptr ? 1 : GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? 0 : 2);
  } catch (...) {
    _exit(3);
  }
}

// Windows' loader answers every failure with null and a last error: an allocation that fails
// inside LoadLibrary says so and logs it, it throws nothing at its caller. The memory runs out
// in a child process only.
TEST(LoadLibrary, RunningOutOfMemoryFailsTheLoadWithoutAnException) {
  for (const bool wide : {false, true}) {
    // The exit code and the message on standard error must both match, so a load that fails with
    // the right error but logs nothing does not pass.
    EXPECT_EXIT(loadWithoutMemory(wide), testing::ExitedWithCode(0), "module: a library is not loaded: out of memory")
        << (wide ? "LoadLibraryW" : "LoadLibraryA");
  }
}

TEST(LoadLibrary, FindsLibrariesByFileNameWithoutRegardToCase) {
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"dnsapi", true},           // no extension means ".dll"
      {"DNSAPI.DLL", true},       //
      {"C:\\Windows\\System32\\fwpuclnt.dll", true},
      {"/usr/lib/iphlpapi.dll", true},
      {"dnsapi.", false},         // a trailing dot: no extension at all
      {"dnsapi.exe", false},
      {"kernel32.dll", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so that the error checked below cannot be one left by the row before.
    SetLastError(0);
    HMODULE module = LoadLibraryA(c.name);
    EXPECT_EQ(module != nullptr, c.found) << c.name;
    if (module) {
      // Gives back this row's load; a handle kept here would leave dnsapi loaded for the later
      // test that expects not to find it.
      EXPECT_TRUE(FreeLibrary(module));
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << c.name;
    }
  }
  HMODULE wide = LoadLibraryW(L"FwpuClnt");
  EXPECT_NE(wide, nullptr);
  // This comparison loads the library a second time, hence the two frees that follow.
  EXPECT_EQ(wide, LoadLibraryA("fwpuclnt.dll"));
  FreeLibrary(wide);
  FreeLibrary(wide);
}

TEST(GetProcAddress, ResolvesTheFunctionsOfEachLibrary) {
  HMODULE fwp = LoadLibraryA("fwpuclnt.dll");
  ASSERT_NE(fwp, nullptr);
  for (const char* name : {"FwpmEngineOpen0", "FwpmEngineClose0", "FwpmSubLayerAdd0", "FwpmSubLayerDeleteByKey0",
                           "FwpmSubLayerGetByKey0", "FwpmFilterAdd0", "FwpmFilterDeleteById0", "FwpmFreeMemory0",
                           "FwpmGetAppIdFromFileName0"}) {
    EXPECT_NE(GetProcAddress(fwp, name), nullptr) << name;
  }
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(fwp, "fwpmengineopen0"), nullptr);  // function names keep their case
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // Windows lets a small number stand in the name's place as an ordinal. Here 3 is no readable
  // address, so the lookup has to fail without reading it as text.
  EXPECT_EQ(GetProcAddress(fwp, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(3))), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

  HMODULE ip = LoadLibraryA("iphlpapi.dll");
  EXPECT_NE(GetProcAddress(ip, "ConvertInterfaceIndexToLuid"), nullptr);
  HMODULE dns = LoadLibraryA("dnsapi");
  EXPECT_NE(GetProcAddress(dns, "DnsFlushResolverCache"), nullptr);
  FreeLibrary(fwp);
  FreeLibrary(ip);
  FreeLibrary(dns);
}

TEST(FreeLibrary, TheHandleLastsUntilTheLastLoadIsFreed) {
  HMODULE first = LoadLibraryA("dnsapi");
  HMODULE second = LoadLibraryA("dnsapi.dll");
  ASSERT_EQ(first, second);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_NE(GetProcAddress(second, "DnsFlushResolverCache"), nullptr);
  EXPECT_TRUE(FreeLibrary(second));
  SetLastError(0);
  // After the second free the old handle is dead: a lookup reports a missing module, while another
  // free reports an invalid handle.
  EXPECT_EQ(GetProcAddress(first, "DnsFlushResolverCache"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // An address that no load returned is refused too, so being non-null does not make a handle.
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&first)));
}

TEST(ModuleFaults, HiddenLibrariesAndFunctionsCannotBeHad) {
  // The hidden name is matched as loads are: upper case without an extension still hides
  // fwpuclnt.dll.
  platform::hideModule("FWPUCLNT", true);
  EXPECT_EQ(LoadLibraryA("fwpuclnt.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  platform::hideModule("fwpuclnt", false);

  platform::hideModuleExport("fwpuclnt.dll", "FwpmSubLayerGetByKey0", true);
  HMODULE fwp = LoadLibraryA("fwpuclnt.dll");
  ASSERT_NE(fwp, nullptr);
  EXPECT_EQ(GetProcAddress(fwp, "FwpmSubLayerGetByKey0"), nullptr);
  EXPECT_NE(GetProcAddress(fwp, "FwpmFilterAdd0"), nullptr);
  platform::hideModuleExport("fwpuclnt.dll", "FwpmSubLayerGetByKey0", false);
  // Showing the function again works through the handle already held, with no new load.
  EXPECT_NE(GetProcAddress(fwp, "FwpmSubLayerGetByKey0"), nullptr);
  FreeLibrary(fwp);
}

TEST(GetModuleFileName, NamesTheRunningProgram) {
  char expected[4096];
  // readlink writes no terminator, so one byte is kept back for the one added below.
  ssize_t n = readlink("/proc/self/exe", expected, sizeof(expected) - 1);
  ASSERT_GT(n, 0);
  expected[n] = '\0';

  char narrow[4096];
  EXPECT_EQ(GetModuleFileNameA(nullptr, narrow, sizeof(narrow)), static_cast<DWORD>(n));
  EXPECT_STREQ(narrow, expected);

  wchar_t wide[4096];
  // The size counts wide characters, not bytes, and the result leaves out the terminator.
  EXPECT_EQ(GetModuleFileNameW(nullptr, wide, 4096), static_cast<DWORD>(n));
  EXPECT_EQ(std::wstring(wide), std::wstring(expected, expected + n));

  // Too small: as much as fits, terminated, the size as the result.
  char small[8];
  // With 8 bytes, 7 characters and the terminator fit: /tmp/module-test would come back as
  // /tmp/mo, and the result is 8, not the path's length.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof(small)), 8u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(small), std::string(expected, 7));
}

// GetModuleHandle finds what is loaded without loading it: the window functions' library is
// loaded with the program, the others only after LoadLibrary.
TEST(GetModuleHandle, FindsLoadedLibrariesOnly) {
  HMODULE user32 = GetModuleHandleW(L"USER32");
  ASSERT_NE(user32, nullptr);
  EXPECT_EQ(user32, GetModuleHandleA("user32.dll"));
  EXPECT_NE(GetProcAddress(user32, "UpdateLayeredWindow"), nullptr);
  EXPECT_NE(GetProcAddress(user32, "UpdateLayeredWindowIndirect"), nullptr);

  SetLastError(0);
  EXPECT_EQ(GetModuleHandleA("dnsapi"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  HMODULE dns = LoadLibraryA("dnsapi");
  EXPECT_EQ(GetModuleHandleA("dnsapi"), dns);
  FreeLibrary(dns);
  // A single free unloads it, which shows that the GetModuleHandleA call above added no load of
  // its own.
  EXPECT_EQ(GetModuleHandleA("dnsapi"), nullptr);
  EXPECT_EQ(GetModuleHandleA("kernel32.dll"), nullptr);

  // Hiding also covers a library that is already loaded; once shown again, it has the same handle
  // as before.
  platform::hideModule("user32", true);
  EXPECT_EQ(GetModuleHandleW(L"user32"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  platform::hideModule("user32", false);
  EXPECT_EQ(GetModuleHandleW(L"user32"), user32);
}

TEST(GetModuleHandle, WithoutANameGivesTheProgram) {
  HMODULE self = GetModuleHandleW(nullptr);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self, GetModuleHandleA(nullptr));
  char byHandle[4096];
  char byNull[4096];
  // Asserted rather than expected, because a failed call may leave the buffer unfilled for the
  // comparison below.
  ASSERT_GT(GetModuleFileNameA(self, byHandle, sizeof(byHandle)), 0u);
  ASSERT_GT(GetModuleFileNameA(nullptr, byNull, sizeof(byNull)), 0u);
  EXPECT_STREQ(byHandle, byNull);
}

}  // namespace
