/*
 * Finds the layered window functions in user32 at run time and forwards updates to the indirect
 * one. InitLayeredWindowApi must succeed first, as it fills the two shared pointers. Where the
 * indirect function is absent, UpdateLayeredWindowByFields takes its place, so callers use one
 * entry point either way.
 */
#include "LayeredWindowApi.h"

namespace LOOM {

namespace {

using UpdateLayeredWindowFn = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD);
using UpdateLayeredWindowIndirectFn = BOOL(WINAPI*)(HWND, const UPDATELAYEREDWINDOWINFO*);

UpdateLayeredWindowFn gUpdateLayeredWindow = nullptr;
UpdateLayeredWindowIndirectFn gUpdateLayeredWindowIndirect = nullptr;

// For systems without the indirect form: the record's fields, without the dirty rectangle.
BOOL WINAPI UpdateLayeredWindowByFields(HWND hwnd, const UPDATELAYEREDWINDOWINFO* info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return gUpdateLayeredWindow(hwnd, info->hdcDst, const_cast<POINT*>(info->pptDst), const_cast<SIZE*>(info->psize),
                                info->hdcSrc, const_cast<POINT*>(info->pptSrc), info->crKey,
                                const_cast<BLENDFUNCTION*>(info->pblend), info->dwFlags);
}

// Through a generic function type, which the compiler lets any function pointer pass.
template <class F>
F lookUp(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

BOOL InitLayeredWindowApi() {
    // Clearing both first means a failed start leaves no pointer from an earlier call.
    gUpdateLayeredWindow = nullptr;
    gUpdateLayeredWindowIndirect = nullptr;
    // Takes no reference on the module, so there is nothing to free.
    HMODULE user32 = GetModuleHandleW(L"user32");
    if (!user32) return FALSE;
    gUpdateLayeredWindow = lookUp<UpdateLayeredWindowFn>(user32, "UpdateLayeredWindow");
    // Required even where the indirect form exists, because the fallback calls through it.
    if (!gUpdateLayeredWindow) return FALSE;
    gUpdateLayeredWindowIndirect = lookUp<UpdateLayeredWindowIndirectFn>(user32, "UpdateLayeredWindowIndirect");
    if (!gUpdateLayeredWindowIndirect) gUpdateLayeredWindowIndirect = UpdateLayeredWindowByFields;
    return TRUE;
}

BOOL CallUpdateLayeredWindowIndirect(HWND hwnd, const UPDATELAYEREDWINDOWINFO* info) {
    if (!gUpdateLayeredWindowIndirect) {
        // Reached before a successful initialization; the caller sees an ordinary API failure.
        SetLastError(ERROR_PROC_NOT_FOUND);
        return FALSE;
    }
    return gUpdateLayeredWindowIndirect(hwnd, info);
}

}  // namespace LOOM
