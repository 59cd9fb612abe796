// One source of UI resources named by type and name: the resources of a loaded module, or a
// folder of loose files with an index.
#pragma once

#include <windows.h>

#include <cstddef>

#include "IObjRef.h"

namespace LOOM {

struct IBitmap;
struct IImgX;

struct IResProvider : public IObjRef {
    // Binds the provider to its source (a module handle, or a folder path).
    virtual BOOL Init(WPARAM wParam, LPARAM lParam) = 0;
    virtual BOOL HasResource(const wchar_t* type, const wchar_t* name) = 0;
    virtual HICON LoadIcon(const wchar_t* name, int width, int height) = 0;
    virtual HBITMAP LoadBitmap(const wchar_t* name) = 0;
    virtual HCURSOR LoadCursor(const wchar_t* name) = 0;
    // Decoded images with one reference for the caller; null when missing or undecodable.
    virtual IBitmap* LoadImage(const wchar_t* type, const wchar_t* name) = 0;
    virtual IImgX* LoadImgX(const wchar_t* type, const wchar_t* name) = 0;
    // 0 when the resource is missing.
    virtual size_t GetRawBufferSize(const wchar_t* type, const wchar_t* name) = 0;
    // FALSE when missing or empty; FALSE with ERROR_INSUFFICIENT_BUFFER, nothing copied, when
    // the buffer is too small.
    virtual BOOL GetRawBuffer(const wchar_t* type, const wchar_t* name, void* buffer, size_t size) = 0;
    virtual ~IResProvider() = default;
};

}  // namespace LOOM
