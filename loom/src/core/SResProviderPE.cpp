/*
 * Serves resources embedded in a Windows module. Init stores the module handle, which must stay
 * loaded while the provider is used. FindRes maps type names to the system's numbered types for
 * raw access, and images are decoded straight from the module's memory; bitmaps, icons and plain
 * cursors go through the Win32 loaders.
 */
#include "SResProviderPE.h"

#include <cstring>
#include <cwchar>

#include "ResourceLoaders.h"

namespace LOOM {

namespace {

// The resource compiler files these types under their numbers.
struct NumberedType {
    const wchar_t* name;
    LPCWSTR id;
};
const NumberedType kNumberedTypes[] = {
    {L"BITMAP", RT_BITMAP},
    {L"ICON", RT_GROUP_ICON},
    {L"CURSOR", RT_GROUP_CURSOR},
    {L"HTML", RT_HTML},
};

}  // namespace

BOOL SResProviderPE::Init(WPARAM wParam, LPARAM) {
    module_ = reinterpret_cast<HMODULE>(wParam);
    return TRUE;
}

// Known type names match in any case and are replaced by their number; others are looked up as
// given. A cursor missing from the ordinary group is tried as an animated one, so HasResource also
// reports those that LoadCursor can open.
HRSRC SResProviderPE::FindRes(const wchar_t* type, const wchar_t* name) const {
    if (!type || !name) return nullptr;
    LPCWSTR lookup = type;
    for (const NumberedType& numbered : kNumberedTypes) {
        if (wcscasecmp(type, numbered.name) == 0) lookup = numbered.id;
    }
    HRSRC found = FindResourceW(module_, name, lookup);
    if (!found && lookup == RT_GROUP_CURSOR) found = FindResourceW(module_, name, RT_ANICURSOR);
    return found;
}

BOOL SResProviderPE::HasResource(const wchar_t* type, const wchar_t* name) { return FindRes(type, name) != nullptr; }

size_t SResProviderPE::GetRawBufferSize(const wchar_t* type, const wchar_t* name) {
    HRSRC found = FindRes(type, name);
    return found ? SizeofResource(module_, found) : 0;
}

// Returns a pointer into the module's own data, with no copy to free. It is valid while the module
// stays loaded. *size is written once the resource is found, and an empty resource gives null.
const void* SResProviderPE::GetRawBufferPtr(const wchar_t* type, const wchar_t* name, size_t* size) const {
    HRSRC found = FindRes(type, name);
    if (!found) return nullptr;
    *size = SizeofResource(module_, found);
    if (*size == 0) return nullptr;
    HGLOBAL loaded = LoadResource(module_, found);
    return loaded ? LockResource(loaded) : nullptr;
}

BOOL SResProviderPE::GetRawBuffer(const wchar_t* type, const wchar_t* name, void* buffer, size_t size) {
    HRSRC found = FindRes(type, name);
    if (!found) return FALSE;
    DWORD length = SizeofResource(module_, found);
    if (length == 0) return FALSE;
    // Fails before copying anything if the buffer is too small. A larger buffer is filled for
    // length bytes and its remainder is left untouched, so callers get the exact length from
    // GetRawBufferSize.
    if (length > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    HGLOBAL loaded = LoadResource(module_, found);
    if (!loaded) return FALSE;
    const void* bytes = LockResource(loaded);
    if (!bytes) return FALSE;
    std::memcpy(buffer, bytes, length);
    FreeResource(loaded);
    return TRUE;
}

HBITMAP SResProviderPE::LoadBitmap(const wchar_t* name) { return LoadBitmapW(module_, name); }

HCURSOR SResProviderPE::LoadCursor(const wchar_t* name) {
    // An animated cursor is preferred over a plain one of the same name, and is built from its raw
    // bytes.
    HRSRC animated = FindResourceW(module_, name, RT_ANICURSOR);
    // LoadCursorW of a module's cursor, with its size taken from the resource.
    if (!animated) return static_cast<HCURSOR>(LoadImageW(module_, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTCOLOR));
    HGLOBAL loaded = LoadResource(module_, animated);
    auto* bytes = static_cast<BYTE*>(loaded ? LockResource(loaded) : nullptr);
    if (!bytes) return nullptr;
    return CreateIconFromResource(bytes, SizeofResource(module_, animated), FALSE, 0x00030000);
}

HICON SResProviderPE::LoadIcon(const wchar_t* name, int width, int height) {
    return static_cast<HICON>(LoadImageW(module_, name, IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
}

IBitmap* SResProviderPE::LoadImage(const wchar_t* type, const wchar_t* name) {
    size_t size = 0;
    const void* bytes = GetRawBufferPtr(type, name, &size);
    return bytes ? LoadImageFromMemory(bytes, size) : nullptr;
}

// The size is passed on with the pointer, since the data carries no terminator.
IImgX* SResProviderPE::LoadImgX(const wchar_t* type, const wchar_t* name) {
    size_t size = 0;
    const void* bytes = GetRawBufferPtr(type, name, &size);
    return bytes ? LoadImgXFromMemory(bytes, size) : nullptr;
}

}  // namespace LOOM
