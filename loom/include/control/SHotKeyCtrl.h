// A field that records a key combination by having the user press it, shown as text
// ("Ctrl+Shift+F5") with a caret after it. Modifier sets the layout declares invalid are
// replaced by a default set.
#pragma once

#include "CAccelerator.h"
#include "SWindow.h"

namespace LOOM {

class EventSetHotKey : public EventArgs {
    LOOM_EVENT_CLASS(23000, L"on_hot_key_set_event")
    using EventArgs::EventArgs;
    WORD vKey_ = 0;
    WORD modifiers_ = 0;
};

class SHotKeyCtrl : public SWindow, public CAccelerator {
public:
    static const wchar_t* StaticClassTag() { return L"hotkey"; }
    // Bits of the invalid-combination mask, one per modifier set.
    enum : WORD {
        HKCOMB_NONE = 0x1,
        HKCOMB_S = 0x2,
        HKCOMB_C = 0x4,
        HKCOMB_A = 0x8,
        HKCOMB_SC = 0x10,
        HKCOMB_SA = 0x20,
        HKCOMB_CA = 0x40,
        HKCOMB_SCA = 0x80,
    };

    SHotKeyCtrl();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"hotkey"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    // Every key but Tab, and the system keys.
    UINT GetWantedKeys() override { return 0x8000FFFD; }

    BOOL IsEntering() const { return entering_; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void KeepPaintFont();
    void OnKeyDown(UINT vk);
    void OnKeyUp(UINT vk);
    void UpdateModifiers();
    SIZE MeasureInFont(const wchar_t* text) const;
    void PlaceCaret();
    void Paint(IRenderTarget* target);

    WORD invalidComb_ = HKCOMB_NONE;
    WORD defaultModifiers_ = 0;
    BOOL entering_ = FALSE;
    SRefPtr<IRenderObj> font_;
};

}  // namespace LOOM
