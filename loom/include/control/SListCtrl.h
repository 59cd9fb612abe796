// A report list: a header on top names the columns, and rows of sub-item texts with optional
// icons and check boxes scroll under it, with single, extended (Ctrl and Shift) or check-box
// selection.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "control/SHeaderCtrl.h"
#include "control/SPanel.h"

namespace LOOM {

struct ListSubItem {
    struct FreeText {
        void operator()(wchar_t* text) const { std::free(text); }
    };
    std::unique_ptr<wchar_t, FreeText> text;  // a malloc'd copy
    int textLength = 0;
    int image = -1;  // -1 none
    LPARAM data = 0;
    int reserved = 0;
};

struct ListRow {
    std::vector<ListSubItem> subItems;  // one per column, indexed by the column's order
    LPARAM data = 0;
    DWORD selected = 0;  // also the check box's state
};

class SListCtrl : public SPanel {
public:
    static const wchar_t* StaticClassTag() { return L"listctrl"; }

    SListCtrl();
    ~SListCtrl() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"listctrl"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    BOOL CreateChildrenFromXml(pugi::xml_node element) override;
    void ArrangeChildren() override;
    BOOL OnScroll(BOOL vertical, UINT code, int position) override;

    virtual void DrawItem(IRenderTarget* target, const RECT* rect, int row);

    int GetColumnCount() const;
    // The rows, but 0 while there are no columns.
    int GetItemCount() const;
    int GetCountPerPage(BOOL partial) const;
    void DeleteAllItems();
    // keys: MK_CONTROL and MK_SHIFT as a mouse message carries them.
    void SelectItem(int oldRow, int newRow, BOOL fromCheckBox, UINT keys);
    void RedrawItem(int row);
    void UpdateScrollBar();
    void UpdateHeaderPosition();

    // Columns and rows for code.
    int InsertColumn(int index, const wchar_t* text, int width, LPARAM data = 0);
    BOOL DeleteColumn(int index);
    // Inserts a row whose first column shows text (and icon); returns its index or -1.
    int InsertItem(int row, const wchar_t* text, int image = -1);
    // column: the column's order (its identity), as the header reports it.
    BOOL SetSubItemText(int row, int column, const wchar_t* text, int image = -1);
    const wchar_t* GetSubItemText(int row, int column) const;
    BOOL DeleteItem(int row);
    BOOL SetItemData(int row, LPARAM data);
    LPARAM GetItemData(int row) const;
    BOOL IsItemSelected(int row) const;
    // The row the mouse last selected alone or toggled, or -1.
    int GetAnchor() const { return anchor_; }
    int GetHoverRow() const { return hover_; }
    int HitTestRow(POINT point) const;
    SHeaderCtrl* GetHeader() const { return header_; }
    RECT GetListRect() const;
    POINT GetScrollOffset() const { return POINT{hOffset_, vOffset_}; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    bool OnHeaderItemChanging(EventArgs* args);
    bool OnHeaderItemSwap(EventArgs* args);
    void Paint(IRenderTarget* target);
    int RowCount() const { return static_cast<int>(rows_.size()); }
    void SetRowSelected(int row, bool selected);
    BOOL IsOnCheckBox(POINT point) const;
    int FirstColumnLeft() const;
    void OnLButtonDown(POINT point, UINT keys);
    void OnLButtonDbClick(POINT point);
    void OnMouseMove(POINT point);

    int headerHeight_ = 20;
    int itemHeight_ = 20;
    int anchor_ = -1;
    int hover_ = -1;
    int hotTrack_ = 0;
    int iconX_ = -1, iconY_ = -1;
    int textX_ = -1, textY_ = -1;
    COLORREF colorItemBkgnd_ = 0xFFFFFFFF;
    COLORREF colorItemBkgnd2_ = 0xFFE2E2E2;
    COLORREF colorItemSelBkgnd_ = 0xFFD19139;
    COLORREF colorItemHotBkgnd_ = 0x80D19139;
    COLORREF colorText_ = 0xFF000000;
    COLORREF colorSelText_ = 0xFF00FFFF;
    ISkinObj* itemSkin_ = nullptr;  // skins are owned by the skin pools
    ISkinObj* iconSkin_ = nullptr;
    ISkinObj* checkSkin_ = nullptr;
    int checkBox_ = 0;
    int multiSelection_ = 0;
    SHeaderCtrl* header_ = nullptr;  // a child: the window tree owns it
    std::vector<ListRow> rows_;
    int hOffset_ = 0;
    int vOffset_ = 0;
};

}  // namespace LOOM
