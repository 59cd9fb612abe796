// A panel with a virtual view: the children are laid out in a view of a given or measured
// size, and the view's origin follows the scroll bars.
#pragma once

#include "control/SPanel.h"

namespace LOOM {

class SScrollView : public SPanel {
public:
    static const wchar_t* StaticClassTag() { return L"scrollview"; }

    SScrollView();
    ~SScrollView() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"scrollview"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    void ArrangeChildren() override;
    // The view rectangle: the content area moved by minus the origin, as large as the view.
    RECT GetContentArea() const override;
    using SWindow::GetContentArea;
    BOOL OnScroll(BOOL vertical, UINT code, int position) override;

    // Fires the size-changed event.
    virtual void OnViewSizeChanged(int oldWidth, int oldHeight, int newWidth, int newHeight);
    // Arranges the children at the new origin, then fires the origin-changed event.
    virtual void OnViewOriginChanged(int oldX, int oldY, int newX, int newY);
    // Shows the bars the view size needs in the current client area, sets their ranges and
    // pages and pulls the origin back into them.
    virtual void UpdateScrollBar();

    void SetViewOrigin(int x, int y);
    void SetViewSize(int width, int height);
    POINT GetViewOrigin() const { return POINT{originX_, originY_}; }
    SIZE GetViewSize() const { return SIZE{viewWidth_, viewHeight_}; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    int autoSize_ = 0;  // the view takes the size its children measure
    int viewWidth_ = 0;
    int viewHeight_ = 0;
    int originX_ = 0;
    int originY_ = 0;

private:
    // Measures the children for the client area and makes that the view size.
    void MeasureView();
};

}  // namespace LOOM
