// What both resource providers share: the provider factory, file reading and the loaders
// that turn bytes or files into bitmaps, icons, cursors and decoded images.
#pragma once

#include <windows.h>

#include <cstddef>

#include "IResProvider.h"

namespace LOOM {

enum ResProviderType { kResProviderModule = 0, kResProviderFiles = 1 };

// A new provider of the type (count 1); FALSE and null for any other type.
BOOL CreateResProviderOfType(int type, IResProvider** out);

// FALSE when the file cannot be opened, or (with ERROR_INSUFFICIENT_BUFFER) when it is
// longer than the buffer; TRUE when every byte was read.
BOOL ReadFileResource(const wchar_t* path, void* buffer, size_t size);
// The low 32 bits of the file's size; 0 when there is no such file.
size_t GetFileResourceSize(const wchar_t* path);

HBITMAP LoadBitmapFile(const wchar_t* path);
HCURSOR LoadCursorFile(const wchar_t* path);
HICON LoadIconFile(const wchar_t* path, int width, int height);

// Decoded through the application's render factory, one reference for the caller; null
// when nothing decodes.
IBitmap* LoadImageFromFile(const wchar_t* path);
IBitmap* LoadImageFromMemory(const void* data, size_t size);
IImgX* LoadImgXFromFile(const wchar_t* path);
IImgX* LoadImgXFromMemory(const void* data, size_t size);

}  // namespace LOOM
