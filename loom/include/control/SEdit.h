// A plain-text field that shows a hint (the cue text) in its own colour while it is empty and
// does not have the focus.
#pragma once

#include "STranslatedText.h"
#include "control/SRichEdit.h"

namespace LOOM {

class SEdit : public SRichEdit {
public:
    static const wchar_t* StaticClassTag() { return L"edit"; }

    SEdit();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"edit"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    int RetranslateTexts() override;

    TStringT<wchar_t> GetCueText(BOOL raw = FALSE) const { return cueText_.GetText(raw); }
    COLORREF GetCueColor() const { return cueColor_; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void PaintCueText(IRenderTarget* target);
    BOOL ShowsCue();

    COLORREF cueColor_ = 0xFFCCCCCC;
    STranslatedText cueText_;
};

}  // namespace LOOM
