// The packed resources answer the resource calls as the framework makes them: every resource
// of the list by its type and name in any case, the icon group with its icons, and the system
// resource library once it is loaded from beside the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "resource_set.h"

namespace {

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The bytes of a resource as LockResource gives them; empty when FindResourceW finds nothing.
std::string resourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return std::string();
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = LockResource(loaded);
  return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), SizeofResource(module, found));
}

LPCWSTR resourceId(const std::wstring& text) {
  bool digits = !text.empty() && text.find_first_not_of(L"0123456789") == std::wstring::npos;
  return digits ? MAKEINTRESOURCEW(std::stoi(text)) : text.c_str();
}

void expectModuleHoldsList(HMODULE module, const std::string& listModule) {
  int checked = 0;
  for (const ResourceKey& key : ResourceSet::get().keys()) {
    if (key.module != listModule) continue;
    // Looked up in lower case: the program's ids are written both ways.
    std::wstring type = wide(lower(key.type)), name = wide(lower(key.name));
    std::string bytes = resourceBytes(module, resourceId(name), resourceId(type));
    EXPECT_EQ(bytes, fileBytes(ResourceSet::get().path(key.module, key.type, key.name)))
        << key.type << ":" << key.name;
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

}  // namespace

TEST(PackedResources, ProgramHoldsEveryResourceInAnyCase) {
  expectModuleHoldsList(nullptr, "app");
  EXPECT_EQ(resourceBytes(nullptr, L"xml_mainwnd", L"layout"), resourceBytes(nullptr, L"XML_MAINWND", L"LAYOUT"));
  EXPECT_TRUE(resourceBytes(nullptr, L"XML_NOSUCH", L"LAYOUT").empty());
}

TEST(PackedResources, IconGroupNamesItsIconsBySize) {
  std::string group = resourceBytes(nullptr, L"ICON_LOGO", RT_GROUP_ICON);
  ASSERT_GE(group.size(), 6u);
  auto u16 = [&](size_t at) { return static_cast<unsigned>(static_cast<uint8_t>(group[at]) | static_cast<uint8_t>(group[at + 1]) << 8); };
  ASSERT_EQ(u16(2), 1u) << "an icon group, not a cursor group";
  unsigned count = u16(4);
  ASSERT_EQ(group.size(), 6u + 14u * count);
  std::vector<int> sizes;
  for (unsigned i = 0; i < count; ++i) {
    size_t entry = 6 + 14 * i;
    sizes.push_back(static_cast<uint8_t>(group[entry]));
    std::string icon = resourceBytes(nullptr, MAKEINTRESOURCEW(u16(entry + 12)), MAKEINTRESOURCEW(3));
    ASSERT_FALSE(icon.empty()) << "icon " << u16(entry + 12);
    EXPECT_EQ(icon.compare(1, 3, "PNG"), 0);
    uint32_t declared = static_cast<uint32_t>(u16(entry + 8) | u16(entry + 10) << 16);
    EXPECT_EQ(icon.size(), declared);
  }
  EXPECT_EQ(sizes, (std::vector<int>{24, 32, 45}));

  // LoadImageW takes the member the size asks for (a height of 0: the width decides).
  const struct {
    int cx, cy, side;
  } loads[] = {{24, 0, 24}, {32, 32, 32}, {45, 45, 45}, {40, 40, 40}, {16, 16, 16}};
  for (const auto& load : loads) {
    auto icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"ICON_LOGO", IMAGE_ICON, load.cx, load.cy, 0));
    ASSERT_NE(icon, nullptr) << load.cx << "x" << load.cy;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
    EXPECT_EQ(bitmap.bmWidth, load.side) << load.cx << "x" << load.cy;
    DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

TEST(PackedResources, SystemLibraryLoadsFromBesideTheProgram) {
  HMODULE library = LoadLibraryW(L"loom-sys-resource.dll");
  ASSERT_NE(library, nullptr) << GetLastError();
  expectModuleHoldsList(library, "sys");
  EXPECT_FALSE(resourceBytes(library, L"SYS_XML_SKIN", L"XML").empty());
  EXPECT_TRUE(resourceBytes(nullptr, L"SYS_XML_SKIN", L"XML").empty()) << "the program itself has no system skins";
  EXPECT_TRUE(FreeLibrary(library));
}
