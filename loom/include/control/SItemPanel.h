// The window tree of one row of an item view. The panel is the row's root window and its
// container at once: the row's windows get capture, focus, hover, carets and paint targets
// from it as if they lived in a host window, while the panel moves every coordinate by the
// row's place in the view and borrows the rest (native window, scale, message loop, tool tip,
// translation context) from the view's host.
#pragma once

#include <pugixml.hpp>

#include "SwndContainerImpl.h"
#include "control/IItemContainer.h"
#include "control/ItemPanelEvents.h"

namespace LOOM {

class SItemPanel : public SwndContainerImpl {
public:
    // host: the item view (not counted); element: the row's XML, empty when the adapter
    // builds the row itself.
    SItemPanel(SWindow* host, pugi::xml_node element, IItemContainer* itemContainer);
    ~SItemPanel() override;

    SWindow* GetHostView() const { return host_; }
    int GetItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index) { itemIndex_ = index; }
    ULONG_PTR GetItemData() const { return itemData_; }
    void SetItemData(ULONG_PTR data) { itemData_ = data; }
    COLORREF GetNormalColor() const { return normalColour_; }
    COLORREF GetSelectedColor() const { return selectedColour_; }
    COLORREF GetHoverColor() const { return hoverColour_; }
    // The row's rectangle in the view; empty when the view does not place it.
    RECT GetRowRect() const;

    virtual void ChangeItemState(DWORD add, DWORD remove);
    // Paints the row at its place in the view (rowRect, view coordinates).
    virtual void Draw(IRenderTarget* target, const RECT* rowRect);
    // The window's background skin; not counted: skins belong to their pools.
    virtual void SetBackgroundSkin(ISkinObj* skin);
    virtual void SetStateColors(COLORREF normal, COLORREF selected);

    // IObjRef: the last release destroys the row's windows first.
    void OnLastRelease() override;

    // SWindow.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    int GetScale() const override;
    BOOL QueryTipInfo(POINT point, WindowTipInfo* info) override;
    void RequestLayout(SWindow* source, BOOL sourceResizable) override;
    SWND HitTestChild(POINT point, BOOL flag) override;
    BOOL RedrawsOnStateChange() override { return TRUE; }
    void PreparePaint(IRenderTarget* target, PaintState& state) override;
    BOOL IsLayered() const override { return FALSE; }

    // ISwndContainer: what the panel answers itself or passes to the view's host.
    BOOL OnWindowEvent(EventArgs* args) override;
    HWND GetHostWindow() override;
    const wchar_t* GetTranslatorContext() override;
    BOOL IsTranslucent() const override;
    BOOL IsSendWheel2Hover() const override;
    RECT GetContainerRect() const override { return GetRowRect(); }
    IRenderTarget* BeginPaintTarget(const RECT* rect, UINT mode) override;
    void EndPaintTarget(IRenderTarget* target, const RECT* rect, UINT mode) override;
    // A null rectangle stands for the whole row.
    void InvalidateArea(const RECT* rect) override;
    BOOL ReleaseSwndCapture() override;
    SWND SetSwndCapture(SWND window) override;
    BOOL CreateCaret(SWND owner, HBITMAP bitmap, int width, int height) override;
    BOOL ShowCaret(BOOL show) override;
    BOOL SetCaretPos(int x, int y) override;
    void UpdateWindow() override;
    void UpdateTooltip() override;
    void ToHostCoordinates(RECT* rect) override;
    SMessageLoop* GetMessageLoop() override;
    IScriptModule* GetScriptModule() override;

    // Mouse messages arrive with the point already in row coordinates.
    LRESULT DoFrameEvent(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    ISwndContainer* HostContainer() const { return host_ ? host_->GetContainer() : nullptr; }
    void FirePanelEvent(UINT message, WPARAM wParam, LPARAM lParam);
    // The colour the row's background takes in its present state (kNoColor: none).
    COLORREF StateColour() const;
    void EraseBackground(IRenderTarget* target);

    SWindow* host_;
    IItemContainer* itemContainer_;
    COLORREF normalColour_;
    COLORREF selectedColour_;
    COLORREF hoverColour_;
    ULONG_PTR itemData_ = 0;
    int itemIndex_ = -1;
    POINT paintOffset_{};
    BOOL destroyed_ = FALSE;
};

}  // namespace LOOM
