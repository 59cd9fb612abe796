// Icons, cursors and bitmaps from files and module resources. A module's RT_GROUP_ICON and
// RT_GROUP_CURSOR resources hold whole .ico/.cur files (the resource packer keeps files as
// they are); RT_ANICURSOR holds an .ani file, whose first frame is used. Images inside an
// .ico/.cur may be PNG or 32-bit DIBs; DIBs of fewer bits are shown opaque (their AND mask
// is not applied).
#include <windows.h>

#include <platform/image_codec.h>

#include "icon_bitmaps.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using platform::codec::Image;
using platform_icons::Decoded;
using platform_icons::makeDib;
using platform_icons::makeIcon;
using platform_icons::resample;

// Icons and cursors are a few hundred pixels at most; a larger size asked for is refused
// rather than allocated.
constexpr int kMaxIconSide = 1024;

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

bool decodeWhole(const uint8_t* data, size_t size, Decoded* out) {
  Image image;
  if (!platform::codec::Decode(data, size, image, nullptr) || image.frames.empty()) return false;
  out->width = image.width;
  out->height = image.height;
  out->pixels = std::move(image.frames[0].pixels);
  return true;
}

// One image of an icon file: a PNG, or a DIB whose height counts the mask rows too.
bool decodeIconImage(const uint8_t* data, size_t size, Decoded* out) {
  if (size >= 8 && std::memcmp(data, "\x89PNG", 4) == 0) return decodeWhole(data, size, out);
  if (size < 40 || u32(data) < 40) return false;
  const uint32_t header = u32(data);
  const int32_t width = static_cast<int32_t>(u32(data + 4));
  const int32_t height = static_cast<int32_t>(u32(data + 8)) / 2;
  if (width <= 0 || height <= 0 || header > size) return false;
  // A bitmap file around the colour part: the decoder reads height rows and stops.
  std::vector<uint8_t> file(14 + size);
  file[0] = 'B';
  file[1] = 'M';
  const uint32_t total = static_cast<uint32_t>(file.size());
  std::memcpy(&file[2], &total, 4);
  const uint16_t bits = u16(data + 14);
  const uint32_t colours = bits <= 8 ? (u32(data + 32) ? u32(data + 32) : (1u << bits)) : 0;
  const uint32_t offset = 14 + header + colours * 4;
  std::memcpy(&file[10], &offset, 4);
  std::memcpy(&file[14], data, size);
  std::memcpy(&file[14 + 8], &height, 4);
  if (!decodeWhole(file.data(), file.size(), out)) return false;
  if (bits != 32) {
    for (size_t i = 3; i < out->pixels.size(); i += 4) out->pixels[i] = 255;
  }
  return true;
}

// Of the directory entries (width and height bytes first, 0 meaning 256), the one closest to
// the wanted size (0 x 0: the first one).
int closestEntry(const uint8_t* entries, int count, size_t stride, int cx, int cy) {
  int best = 0;
  long bestScore = -1;
  for (int i = 0; i < count; ++i) {
    const uint8_t* entry = entries + stride * i;
    const int w = entry[0] ? entry[0] : 256;
    const int h = entry[1] ? entry[1] : 256;
    if (cx == 0 && cy == 0) break;
    // Exact sizes first, then the smallest larger one, then the largest smaller one.
    long score = (w == cx && h == cy) ? 1000000 : (w >= cx && h >= cy) ? 500000 - w * h : w * h;
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}

// The entry of an .ico/.cur closest to the wanted size (0: the first one).
bool decodeIconFile(const uint8_t* data, size_t size, int cx, int cy, Decoded* out) {
  if (size < 6 || u16(data) != 0 || (u16(data + 2) != 1 && u16(data + 2) != 2)) return false;
  const int count = u16(data + 4);
  if (count == 0 || size < 6 + 16 * static_cast<size_t>(count)) return false;
  const uint8_t* entry = data + 6 + 16 * closestEntry(data + 6, count, 16, cx, cy);
  const uint32_t length = u32(entry + 8);
  const uint32_t offset = u32(entry + 12);
  if (offset > size || length > size - offset) return false;
  if (!decodeIconImage(data + offset, length, out)) return false;
  if (u16(data + 2) == 2) {
    out->hotX = u16(entry + 4);
    out->hotY = u16(entry + 6);
  }
  return true;
}

// The first "icon" chunk of an animated cursor's RIFF file.
bool decodeAniFile(const uint8_t* data, size_t size, Decoded* out) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "ACON", 4) != 0) return false;
  size_t at = 12;
  while (at + 8 <= size) {
    const uint32_t length = u32(data + at + 4);
    if (std::memcmp(data + at, "LIST", 4) == 0 && at + 12 <= size) {
      at += 12;  // descend into the list
      continue;
    }
    if (length > size - at - 8) return false;
    if (std::memcmp(data + at, "icon", 4) == 0) return decodeIconFile(data + at + 8, length, 0, 0, out);
    at += 8 + length + (length & 1);
  }
  return false;
}

bool readFile(LPCWSTR path, std::vector<uint8_t>* bytes) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  std::string narrow(static_cast<size_t>(size) - 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, path, -1, &narrow[0], size, nullptr, nullptr);
  std::ifstream in(narrow, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool resourceBytes(HINSTANCE module, LPCWSTR name, LPCWSTR type, std::vector<uint8_t>* bytes) {
  HRSRC found = FindResourceW(module, name, type);
  if (!found) return false;
  const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
  if (!data) return false;
  bytes->assign(data, data + SizeofResource(module, found));
  return true;
}

// An icon group as the resource compiler keeps it: a directory whose 14-byte entries name one
// RT_ICON resource per size (an .ico file's entries are 16 bytes and hold offsets instead).
// The member closest to the wanted size; false when the bytes are no such directory.
bool iconGroupMember(HINSTANCE module, const std::vector<uint8_t>& group, int cx, int cy, std::vector<uint8_t>* member) {
  const uint8_t* data = group.data();
  if (group.size() < 6 || u16(data) != 0 || u16(data + 2) != 1) return false;
  const int count = u16(data + 4);
  if (count == 0 || group.size() != 6 + 14 * static_cast<size_t>(count)) return false;
  const uint8_t* entry = data + 6 + 14 * closestEntry(data + 6, count, 14, cx, cy);
  return resourceBytes(module, MAKEINTRESOURCEW(u16(entry + 12)), RT_ICON, member);
}

}  // namespace

extern "C" {

HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
  if (name == nullptr || type > IMAGE_CURSOR || cx < 0 || cy < 0 || cx > kMaxIconSide || cy > kMaxIconSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  if (fuLoad & LR_LOADFROMFILE) {
    if (!readFile(name, &bytes)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
  } else if (hInst == nullptr && IS_INTRESOURCE(name)) {
    // The system's own icons and cursors.
    if (type == IMAGE_ICON) return platform::LoadStockIcon(name, cx, cy);
    if (type == IMAGE_CURSOR) return LoadCursorW(nullptr, name);
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  } else {
    LPCWSTR resourceType = type == IMAGE_ICON ? RT_GROUP_ICON : type == IMAGE_CURSOR ? RT_GROUP_CURSOR : RT_BITMAP;
    if (!resourceBytes(hInst, name, resourceType, &bytes)) return nullptr;
  }
  Decoded image;
  if (type == IMAGE_BITMAP) {
    if (!decodeWhole(bytes.data(), bytes.size(), &image)) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    return makeDib(image);
  }
  std::vector<uint8_t> member;
  const bool grouped = type == IMAGE_ICON && !(fuLoad & LR_LOADFROMFILE) && iconGroupMember(hInst, bytes, cx, cy, &member);
  if (grouped ? !decodeIconImage(member.data(), member.size(), &image)
              : !decodeIconFile(bytes.data(), bytes.size(), cx, cy, &image)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  resample(&image, cx, cy);
  return makeIcon(image, type == IMAGE_ICON);
}

HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
  return static_cast<HBITMAP>(LoadImageW(hInstance, lpBitmapName, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

HICON CreateIconFromResource(PBYTE presbits, DWORD dwResSize, BOOL fIcon, DWORD) {
  Decoded image;
  const bool decoded = presbits != nullptr &&
                       (decodeAniFile(presbits, dwResSize, &image) || decodeIconFile(presbits, dwResSize, 0, 0, &image) ||
                        decodeIconImage(presbits, dwResSize, &image));
  if (!decoded) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return makeIcon(image, fIcon);
}

BOOL DestroyCursor(HCURSOR hCursor) { return DestroyIcon(hCursor); }

}  // extern "C"
