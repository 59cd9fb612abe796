// A tab control: pages ("page" children) shown one at a time in the content area, and a strip
// of tabs with the pages' titles and icons along one edge. A selection change can slide the
// old page out and the new one in through a temporary child window.
#pragma once

#include "SDynArray.h"
#include "SInterpolator.h"
#include "SRefPtr.h"
#include "SWindow.h"
#include "control/STabPage.h"

namespace LOOM {

class STabSlider;

class STabCtrl : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"tabctrl"; }
    enum StripPos { kStripTop = 0, kStripLeft = 1, kStripBottom = 2, kStripRight = 3 };

    STabCtrl();
    ~STabCtrl() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"tabctrl"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    void OnXmlLoaded(pugi::xml_node element) override;
    void ApplyColorize(COLORREF colour) override;
    BOOL CreateChildrenFromXml(pugi::xml_node element) override;
    BOOL QueryTipInfo(POINT point, WindowTipInfo* info) override;
    UINT GetWantedKeys() override { return DLGC_WANTARROWS; }
    void ArrangeChildren() override;
    RECT GetContentArea() const override;
    using SWindow::GetContentArea;
    // The style's normal font and colour, whatever the control's state.
    void PreparePaint(IRenderTarget* target, PaintState& state) override;
    int RetranslateTexts() override;
    void ApplyScale(int scale) override;

    // Inserts a page made from the element at index (-1: the end); the new index, or -1 when
    // the element is not a page.
    virtual int InsertItem(pugi::xml_node element, int index = -1, BOOL loading = FALSE);
    // As InsertItem for the first element of an XML text; -1 for text that does not parse.
    virtual int InsertItemFromText(const wchar_t* xml, int index = -1);
    virtual void OnItemInserted(STabPage*) {}
    virtual void SpareHook() {}
    virtual void GetTitleRect(RECT* rect) const;
    virtual BOOL GetItemRect(int index, RECT* rect) const;
    // state: 0 normal, 1 hover, 2 selected.
    virtual void DrawItem(IRenderTarget* target, const RECT* rect, int index, int state);
    virtual STabPage* CreatePage(pugi::xml_node element);

    int GetItemCount() const { return static_cast<int>(pages_.GetCount()); }
    STabPage* GetItem(int index) const;
    int GetCurSel() const { return curSel_; }
    // The first page whose name (or, byTitle, translated title) equals the text; -1 for none.
    int GetPageIndex(const wchar_t* text, BOOL byTitle) const;
    BOOL SetCurSel(int index);
    BOOL SetCurSelByName(const wchar_t* text, BOOL byTitle = FALSE);
    // The first tab containing the point, or -1.
    int HitTest(POINT point) const;

    // Used by the slider.
    int GetStripPos() const { return stripPos_; }
    void FinishSlide();
    STabSlider* GetRunningSlider() const { return slider_; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    int Px(const SLayoutSize& size) const { return size.ToPixels(GetScale()); }
    void Paint(IRenderTarget* target);
    void DrawTitle(IRenderTarget* target, const RECT* rect, const TStringT<wchar_t>& title);
    void TrackHover(POINT point);
    void HandleKey(UINT key);
    void InvalidateTab(int index);
    // Index of the page among the pages, or -1.
    int IndexOf(const STabPage* page) const;

    int hover_ = -1;
    int curSel_ = 0;
    SLayoutSize tabSpacing_;
    SLayoutSize tabWidth_{-1.0f, SLayoutSize::px};
    SLayoutSize tabHeight_{-1.0f, SLayoutSize::px};
    SLayoutSize stripOffset_;
    ISkinObj* tabSkin_ = nullptr;  // skins are owned by the skin pools
    ISkinObj* iconSkin_ = nullptr;
    ISkinObj* separatorSkin_ = nullptr;
    ISkinObj* frameSkin_ = nullptr;
    SLayoutSize iconX_, iconY_;
    SLayoutSize textX_{-1.0f, SLayoutSize::px};
    SLayoutSize textY_{-1.0f, SLayoutSize::px};
    int stripPos_ = kStripTop;
    SDynArray<STabPage*> pages_;
    STabSlider* slider_ = nullptr;
    int textDir_ = 0;  // 0 horizontal, 1 vertical
    int animateSteps_ = 0;
    int animateType_ = 0;
    SRefPtr<IInterpolator> interpolator_;
};

}  // namespace LOOM
