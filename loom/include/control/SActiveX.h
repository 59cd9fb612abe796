// Elements that would host COM controls in place. This build has no COM, so both are empty
// windows: they keep their attributes, take the focus and every key, and draw nothing.
#pragma once

#include "SWindow.h"

namespace LOOM {

class SActiveX : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"activex"; }

    SActiveX();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"activex"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    UINT GetWantedKeys() override { return 0xFFFF; }
    BOOL IsFocusable() const override { return TRUE; }

    // The class as the layout names it: a "{...}" id or a program id.
    const TStringT<wchar_t>& GetClassId() const { return classId_; }
    DWORD GetClassContext() const { return classContext_; }
    BOOL IsDelayed() const { return delay_ != 0; }

private:
    TStringT<wchar_t> classId_;
    DWORD classContext_ = 23;  // in-process, local and remote servers
    int delay_ = 0;
};

// The movie-player preset: its class id and the movie's address.
class SFlashCtrl : public SActiveX {
public:
    static const wchar_t* StaticClassTag() { return L"flash"; }

    SFlashCtrl();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"flash"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

    const TStringT<wchar_t>& GetUrl() const { return url_; }

private:
    TStringT<wchar_t> url_;
};

}  // namespace LOOM
