/*
 * Adds a hint text to the rich edit base, shown while the field is empty and without the focus.
 * The cueText and cueColor attributes supply it, ShowsCue decides whether there is anything to
 * show, and PaintCueText draws it after the base has painted. Other attributes and messages go to
 * SRichEdit.
 */
#include "control/SEdit.h"

#include <cwchar>

#include "SNamedValueResolve.h"

namespace LOOM {

SEdit::SEdit() : cueText_(this) {
    SetFlag(kFlagRich, FALSE);
    SetFlag(kFlagAutoSel, TRUE);
}

BOOL SEdit::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"edit") == 0) || SRichEdit::IsClassName(name);
}

HRESULT SEdit::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"cueText")) {
        cueText_.SetText(ResolveStringValue(value));
        return OnAttributeApplied(name, value, loading, loading ? S_FALSE : S_OK);
    }
    if (AttributeNameIs(name, L"cueColor")) {
        // An empty value is refused and the earlier colour stays.
        if (value.IsEmpty()) return E_FAIL;
        cueColor_ = ResolveColorValue(value);
        return OnAttributeApplied(name, value, loading, loading ? S_FALSE : S_OK);
    }
    return SRichEdit::ApplyAttribute(name, value, loading);
}

int SEdit::RetranslateTexts() {
    const int result = SRichEdit::RetranslateTexts();
    cueText_.Retranslate();
    return result;
}

BOOL SEdit::ShowsCue() { return !cueText_.GetText(FALSE).IsEmpty() && GetWindowTextLength() == 0; }

BOOL SEdit::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_PAINT: {
        // The base paints first; drawn the other way round, its background could cover the hint.
        SRichEdit::HandleSwndMessage(message, wParam, lParam, result);
        if (!IsFocused()) PaintCueText(reinterpret_cast<IRenderTarget*>(wParam));
        msgHandled_ = TRUE;
        return TRUE;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        SRichEdit::HandleSwndMessage(message, wParam, lParam, result);
        // The hint goes when the field gets the focus and comes back when it loses it.
        if (ShowsCue()) Invalidate();
        msgHandled_ = TRUE;
        return TRUE;
    default: break;
    }
    return SRichEdit::HandleSwndMessage(message, wParam, lParam, result);
}

void SEdit::PaintCueText(IRenderTarget* target) {
    if (!target || !ShowsCue()) return;
    PaintState state;
    PreparePaint(target, state);
    const COLORREF previous = target->SetTextColor(cueColor_);
    RECT area = GetClientArea();
    const RECT inset = ScaledInsets();
    // The hint keeps the field's scaled insets: a client left of 10 with an inset of 3 starts it
    // at 13.
    area.left += inset.left;
    area.top += inset.top;
    area.right -= inset.right;
    area.bottom -= inset.bottom;
    const TStringT<wchar_t> text = cueText_.GetText(FALSE);
    target->DrawText(text, text.GetLength(), &area, DT_SINGLELINE | DT_VCENTER);
    // The target is shared with other painting, so its text colour is put back before FinishPaint.
    target->SetTextColor(previous);
    FinishPaint(target, state);
}

}  // namespace LOOM
