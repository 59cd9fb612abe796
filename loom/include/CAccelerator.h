// A key with its modifiers, packed as modifiers << 16 | virtual key, with the texts that show
// and parse it ("Ctrl+Shift+F5"); and the interfaces through which windows register for keys.
#pragma once

#include <windows.h>

#include "TStringT.h"

namespace LOOM {

class CAccelerator {
public:
    enum : WORD { kAlt = 1, kCtrl = 2, kShift = 4 };

    CAccelerator() : modifier_(0), key_(0) {}
    CAccelerator(UINT vKey, BOOL ctrl, BOOL alt, BOOL shift);
    // From modifiers << 16 | virtual key.
    explicit CAccelerator(DWORD packed);

    WORD GetModifier() const { return modifier_; }
    WORD GetKey() const { return key_; }
    DWORD GetAcc() const { return static_cast<DWORD>(modifier_) << 16 | key_; }
    TStringT<wchar_t> GetKeyText() const { return FormatKey(GetAcc()); }

    static TStringT<wchar_t> FormatKey(DWORD packed);
    static TStringT<wchar_t> VirtualKeyName(UINT vKey);
    // 0 for an empty or overlong text.
    static DWORD ParseKeyText(const wchar_t* text);
    // The virtual key of a lower-case token; 0 for tokens that name no key.
    static WORD KeyCodeFromName(const TStringT<wchar_t>& token);

protected:
    WORD modifier_;
    WORD key_;
};

struct IAcceleratorTarget {
    // TRUE when the target handled the key.
    virtual BOOL HandleAccelerator(CAccelerator& accelerator) = 0;

protected:
    ~IAcceleratorTarget() = default;
};

struct IAcceleratorMgr {
    // The newest target of a key is asked first; a target added twice is asked twice.
    virtual void AddAccelerator(const CAccelerator& accelerator, IAcceleratorTarget* target) = 0;
    virtual BOOL RemoveAccelerator(const CAccelerator& accelerator, IAcceleratorTarget* target) = 0;
    virtual void RemoveTarget(IAcceleratorTarget* target) = 0;

protected:
    ~IAcceleratorMgr() = default;
};

}  // namespace LOOM
