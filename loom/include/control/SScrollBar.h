// A stand-alone scroll bar: the panels' bar geometry over its own window. It reports presses
// and thumb drags as scroll events and changes its position only when a drag ends; its owner
// sets the record with SBM_SETSCROLLINFO.
#pragma once

#include "SSkinScrollbar.h"
#include "SWindow.h"

namespace LOOM {

class SScrollBar : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"scrollbar"; }

    SScrollBar();
    ~SScrollBar() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"scrollbar"; }
    int GetObjectKind() const override { return kObjectKindWindow; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    void OnXmlLoaded(pugi::xml_node element) override;

    BOOL IsVertical() const { return vertical_ != 0; }
    const SCROLLINFO& GetScrollInfo() const { return si_; }
    // A part's rectangle (arrows 0 and 1, page areas 2 and 3, thumb 5) and the part under a
    // point (-1 for none), in container coordinates.
    RECT GetPartRect(int part) const;
    int HitTest(POINT point) const;

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void Paint(IRenderTarget* target);
    void Press(POINT point);
    void Release(POINT point);
    void MouseMove(POINT point);
    void FireScroll(int code, int position);
    void InvalidatePart(int part);
    int PartState(int part) const;
    BOOL SetScrollInfoFrom(const SCROLLINFO* info, BOOL repaint);
    BOOL GetScrollInfoInto(SCROLLINFO* info) const;

    ISkinObj* sbSkin_ = nullptr;  // owned by the skin pool
    int arrowSize_ = -1;          // -1: the skin's cell
    SCROLLINFO si_{};
    BOOL dragging_ = FALSE;
    POINT dragStart_{};
    int dragStartPos_ = 0;
    int pressedPart_ = -1;
    int hoveredPart_ = -1;
    int vertical_ = 1;
};

}  // namespace LOOM
