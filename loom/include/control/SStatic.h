// Static text. With multiLines it wraps between words (inside a word only when the word alone is
// wider than the line) and breaks at line feeds and at the two characters backslash, n.
#pragma once

#include "SWindow.h"

namespace LOOM {

class SStatic : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"text"; }

    SStatic();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"text"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    void RenderText(IRenderTarget* target, const wchar_t* text, int length, RECT* rect, UINT format) override;

    // Draws count characters from start; the lines of a multi-line text go through here.
    virtual void DrawTextLine(IRenderTarget* target, const wchar_t* text, int start, int count, const RECT* rect,
                              UINT format);

private:
    void RenderLines(IRenderTarget* target, const wchar_t* text, int length, RECT* rect, UINT format);

    int multiLines_ = 0;
    int interHeight_ = 5;
};

}  // namespace LOOM
