// A row of column headings. The user clicks a heading (a sort request), drags the divider at
// a heading's right edge to resize it, or drags a heading to another place. Views with
// columns keep one as a child and follow its widths and order.
#pragma once

#include "SDynArray.h"
#include "SWindow.h"

namespace LOOM {

// Mask bits of HeaderItem: which fields GetItem copies.
enum : UINT {
    SHDI_WIDTH = 0x1,
    SHDI_TEXT = 0x2,
    SHDI_SORTFLAG = 0x4,
    SHDI_LPARAM = 0x8,
    SHDI_ORDER = 0x10,
    SHDI_ALL = 0xFFFFFFFF,
};

struct HeaderItem {
    UINT mask = 0;
    SLayoutSize width;
    STranslatedText text;
    int sortFlag = 0;  // 0 none
    LPARAM userData = 0;
    int state = 0;  // 0 normal, 1 hover, 2 pressed
    int order = 0;  // position when loaded; stays with the item when it is moved
    bool visible = true;
};

class SHeaderCtrl : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"header"; }
    // A hit code names the left item in its low half and the right one in its high half.
    static DWORD MakeHitCode(int left, int right) {
        return static_cast<DWORD>(left & 0xFFFF) | (static_cast<DWORD>(right & 0xFFFF) << 16);
    }
    static bool IsItemHit(DWORD code) { return code != kNoHit && LOWORD(code) == HIWORD(code); }
    static bool IsDividerHit(DWORD code) { return code != kNoHit && LOWORD(code) != HIWORD(code); }
    static constexpr DWORD kNoHit = 0xFFFFFFFF;
    static constexpr WORD kPastLast = 0xFFFF;

    SHeaderCtrl();
    ~SHeaderCtrl() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"header"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    void ApplyColorize(COLORREF colour) override;
    BOOL CreateChildrenFromXml(pugi::xml_node element) override;
    BOOL UpdateCursor(POINT point) override;
    int RetranslateTexts() override;

    virtual void DrawItem(IRenderTarget* target, const RECT* rect, const HeaderItem& item);

    // Inserts an item at index (-1 or beyond the end: appended); its order is the count of
    // items before it came, so existing items keep theirs. Returns its index.
    int InsertItem(int index, const wchar_t* text, const SLayoutSize& width, LPARAM userData = 0);
    int AppendItem(const wchar_t* text, const SLayoutSize& width, LPARAM userData = 0) {
        return InsertItem(-1, text, width, userData);
    }
    // Removes an item; the orders above its own close up, so orders stay 0 to count - 1.
    BOOL DeleteItem(int index);
    int GetItemCount() const { return items_.GetCount(); }
    BOOL GetItem(int index, HeaderItem* item) const;
    // Pixels at the window's scale; 0 for a hidden item, -1 outside the items.
    int GetItemWidth(int index) const;
    int GetTotalWidth() const;
    bool IsItemVisible(int index) const;
    RECT GetItemRect(int index) const;
    void SetItemSort(int index, int flag);
    void SetItemVisible(int index, bool visible);
    void DeleteAllItems();
    DWORD HitTest(POINT point) const;
    void RepaintItem(int index);
    BOOL IsDragging() const { return dragging_; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void Paint(IRenderTarget* target);
    void PaintInDragOrder();
    void SetItemState(int index, int state);
    void OnLButtonDown(POINT point);
    void OnHover(POINT point);
    void OnDragMove(POINT point);
    void OnLButtonUp(POINT point);
    void OnMouseLeave();
    void CancelDrag();
    void BeginItemDrag();
    void ResizeDraggedDivider(POINT point);
    void EndDragImage();
    HBITMAP MakeDragBitmap(int index);
    void FireChanged(int index);

    ISkinObj* itemSkin_ = nullptr;  // skins are owned by the skin pools
    ISkinObj* sortSkin_ = nullptr;
    int sortHeader_ = 1;
    int fixedWidth_ = 0;
    int itemSwap_ = 1;
    BOOL dragging_ = FALSE;
    HBITMAP dragImage_ = nullptr;
    POINT pressPoint_{};
    DWORD hit_ = kNoHit;
    DWORD drop_ = kNoHit;
    int pressWidth_ = 0;
    SDynArray<HeaderItem> items_;
};

}  // namespace LOOM
