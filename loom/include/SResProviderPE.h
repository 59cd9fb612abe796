// Resources of a loaded module: the program's own, or a resource library's.
#pragma once

#include "IResProvider.h"

namespace LOOM {

class SResProviderPE : public TObjRefImpl<IResProvider> {
public:
    SResProviderPE() = default;

    // wParam: the module handle (null: the program).
    BOOL Init(WPARAM wParam, LPARAM lParam) override;
    BOOL HasResource(const wchar_t* type, const wchar_t* name) override;
    HICON LoadIcon(const wchar_t* name, int width, int height) override;
    HBITMAP LoadBitmap(const wchar_t* name) override;
    HCURSOR LoadCursor(const wchar_t* name) override;
    IBitmap* LoadImage(const wchar_t* type, const wchar_t* name) override;
    IImgX* LoadImgX(const wchar_t* type, const wchar_t* name) override;
    size_t GetRawBufferSize(const wchar_t* type, const wchar_t* name) override;
    BOOL GetRawBuffer(const wchar_t* type, const wchar_t* name, void* buffer, size_t size) override;

    HMODULE GetModule() const { return module_; }

private:
    // The well-known types ("BITMAP", "ICON", "CURSOR", "HTML") by their numbers; a cursor
    // also as an animated one.
    HRSRC FindRes(const wchar_t* type, const wchar_t* name) const;
    // The bytes in place; null when missing or empty.
    const void* GetRawBufferPtr(const wchar_t* type, const wchar_t* name, size_t* size) const;

    HMODULE module_ = nullptr;
};

}  // namespace LOOM
