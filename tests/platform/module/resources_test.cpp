/*
 * Looks up resources by type and name, in the running program and in a library loaded at run time,
 * and compares their bytes with fixed texts. FindResourceW gives a handle, LoadResource and
 * LockResource turn it into a pointer, and SizeofResource gives the length; bytesOf runs the last
 * three. The expected texts must match the tables of the test program and of module-test-res.dll.
 * Most failures are told apart by GetLastError, so it is usually cleared before the call under
 * test.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The length comes from SizeofResource, not from a terminator. Null data gives an empty string,
// just as a resource of no bytes does, so callers check the handle first.
std::string bytesOf(HMODULE module, HRSRC resource) {
  HGLOBAL loaded = LoadResource(module, resource);
  const char* data = static_cast<const char*>(LockResource(loaded));
  return data == nullptr ? std::string() : std::string(data, SizeofResource(module, resource));
}

TEST(FindResource, MatchesTypesAndNamesWithoutRegardToCaseAndByNumber) {
  struct Case {
    LPCWSTR type;
    LPCWSTR name;
    const char* bytes;  // null: not found
    // Compared only in rows whose bytes are null.
    DWORD error;
  } cases[] = {
      {L"LAYOUT", L"XML_MAIN", "<LOOM><root/></LOOM>", 0},
      {L"layout", L"xml_main", "<LOOM><root/></LOOM>", 0},
      {L"LaYoUt", L"Xml_Main", "<LOOM><root/></LOOM>", 0},
      {RT_BITMAP, MAKEINTRESOURCEW(101), "BM-bitmap-101", 0},
      {L"#2", L"#101", "BM-bitmap-101", 0},
      {RT_HTML, L"guide", "numbered type in a text name", 0},
      {L"#23", L"GUIDE", "numbered type in a text name", 0},
      {L"TRANSLATOR", L"empty", "", 0},
      {L"2", L"101", nullptr, ERROR_RESOURCE_TYPE_NOT_FOUND},  // without "#" a text, no number
      {L"LAYOUT", L"xml_main.xml", nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
      {L"LAYOUT", L"xml_mai", nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
      {RT_BITMAP, MAKEINTRESOURCEW(102), nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
      {L"XML", L"sys_xml_skin", nullptr, ERROR_RESOURCE_TYPE_NOT_FOUND},  // the library's only
      {L"", L"", nullptr, ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    // FindResourceW takes the name before the type, the reverse of the table's columns. In the "#"
    // rows "#2" equals RT_BITMAP and "#23" equals RT_HTML.
    HRSRC found = FindResourceW(nullptr, c.name, c.type);
    if (c.bytes == nullptr) {
      EXPECT_EQ(found, nullptr);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    // The row with empty bytes passes here too: a resource of length zero still has a handle.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(bytesOf(nullptr, found), c.bytes);
    // The program's own handle names the same table as no handle at all.
    EXPECT_EQ(FindResourceW(GetModuleHandleW(nullptr), c.name, c.type), found);
  }
}

TEST(FindResource, PackedBytesAreFollowedByAZeroByte) {
  HRSRC found = FindResourceW(nullptr, L"xml_main", L"layout");
  ASSERT_NE(found, nullptr);
  const char* data = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
  // The index equals the size, so this reads one byte past the counted data; text can thus be used
  // as a C string.
  EXPECT_EQ(data[SizeofResource(nullptr, found)], '\0');
  // FreeResource reports success with FALSE.
  EXPECT_FALSE(FreeResource(LoadResource(nullptr, found)));
}

// Follows the library's load count: the two LoadLibraryW calls raise it to 2, while
// GetModuleHandleW adds nothing. The library therefore stays until the second FreeLibrary.
TEST(FindResource, ALoadedLibraryBringsItsOwnTable) {
  HMODULE library = LoadLibraryW(L"module-test-res.dll");
  ASSERT_NE(library, nullptr) << GetLastError();
  HRSRC skin = FindResourceW(library, L"SYS_XML_SKIN", L"xml");
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(bytesOf(library, skin), "<LOOM><skin/></LOOM>");
  SetLastError(0);
  EXPECT_EQ(FindResourceW(library, L"xml_main", L"layout"), nullptr);  // the program's only
  // The library lacks the whole type, so the error names the type and not the name.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));

  // Found by its file name while it is loaded; its path lies beside the program.
  EXPECT_EQ(GetModuleHandleW(L"MODULE-TEST-RES.DLL"), library);
  wchar_t path[1024];
  ASSERT_GT(GetModuleFileNameW(library, path, 1024), 0u);
  EXPECT_NE(std::wstring(path).find(L"/module-test-res.dll"), std::wstring::npos);
  EXPECT_EQ(LoadLibraryW(L"module-test-res"), library);  // no extension means ".dll"

  EXPECT_TRUE(FreeLibrary(library));
  // One load is still outstanding, so the table can still be searched.
  EXPECT_NE(FindResourceW(library, L"SYS_XML_SKIN", L"xml"), nullptr);
  EXPECT_TRUE(FreeLibrary(library));
  SetLastError(0);
  EXPECT_EQ(FindResourceW(library, L"SYS_XML_SKIN", L"xml"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(GetModuleHandleW(L"module-test-res.dll"), nullptr);
  // The count is already zero, so a further release is refused.
  EXPECT_FALSE(FreeLibrary(library));
}

TEST(FindResource, LibrariesWithoutResourcesAndUnknownFiles) {
  HMODULE dns = LoadLibraryW(L"dnsapi.dll");
  ASSERT_NE(dns, nullptr);
  SetLastError(0);
  EXPECT_EQ(FindResourceW(dns, L"x", L"y"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
  FreeLibrary(dns);

  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(L"no-such-resource-library.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // The last error still holds ERROR_MOD_NOT_FOUND from the load above, so the next check also
  // proves that this call set its own.
  EXPECT_EQ(FindResourceW(nullptr, nullptr, L"LAYOUT"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // A handle that names no resource gives nothing rather than a read of foreign memory.
  int notAResource = 0;
  HRSRC bogus = reinterpret_cast<HRSRC>(&notAResource);
  EXPECT_EQ(SizeofResource(nullptr, bogus), 0u);
  EXPECT_EQ(LoadResource(nullptr, bogus), nullptr);
}

}  // namespace
