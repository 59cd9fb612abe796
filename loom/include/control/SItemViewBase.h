// What the item views (list view, tree view, tile view, multi-column list view) share: rows
// that are item panels made from a template, recycled per template index; the mouse passed to
// the row under it (or the row holding the capture) in row coordinates; focus, wheel, key and
// IME messages passed to the selected row, Escape and Return to the owner; the window's end
// letting go of the adapter and the rows; and the rows painted where the view places them.
#pragma once

#include <deque>
#include <vector>

#include "SXml.h"
#include "SwndContainerImpl.h"
#include "control/IItemContainer.h"
#include "control/SPanel.h"

namespace LOOM {

class SItemPanel;

class SItemViewBase : public SPanel, public IItemContainer {
public:
    SItemViewBase();
    ~SItemViewBase() override;

    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    void ApplyColorize(COLORREF colour) override;
    BOOL UpdateCursor(POINT point) override;
    BOOL QueryTipInfo(POINT point, WindowTipInfo* info) override;
    UINT GetWantedKeys() override { return wantTab_ ? 0xFFFF : (kWantSystemKeys | DLGC_WANTARROWS); }
    int RetranslateTexts() override;
    void ApplyScale(int scale) override;

    pugi::xml_node GetTemplate() const { return template_.first_child(); }
    // The shown row under a point of the view; the point becomes row coordinates.
    SItemPanel* HitTestItem(POINT& point) const;
    // Sends the message to every shown row, then to every row waiting in a recycle list.
    void BroadcastToItems(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // IItemContainer.
    void SetItemCapture(SItemPanel* panel, BOOL capture) override;
    BOOL GetItemRect(SItemPanel* panel, RECT& rect) override { return panel && RowRect(panel, &rect); }
    BOOL DefersItemRedraw() override { return TRUE; }
    void RequestItemRelayout(SItemPanel*) override {}

protected:
    // Item state bits of a row, as the adapters are told them.
    enum : DWORD { kItemHover = WndState_Hover, kItemSelected = WndState_Check };
    struct Row {
        SItemPanel* panel;
        int templateIndex;
    };

    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // Where the view shows the row (view coordinates); FALSE when it does not.
    virtual BOOL RowRect(SItemPanel* panel, RECT* rect) const = 0;
    // The selected row's panel, or null when it is not in view.
    virtual SItemPanel* SelectedPanel() const = 0;
    virtual void OnRowClick(SItemPanel* panel) = 0;
    virtual void OnRowDbClick(SItemPanel*) {}
    // A left, right or middle press that hit no row, before the view's own handling of it.
    virtual void OnPressBesideRows() {}
    // A key that moves the selection or scrolls; the selected row (with want-Tab), Escape and
    // Return have had theirs.
    virtual void HandleKey(UINT key) = 0;
    virtual BOOL HasAdapter() const = 0;
    // The window goes: the adapter stops telling the view and is dropped.
    virtual void DetachAdapter() = 0;

    // Copies the "template" element the rows are made from.
    void SetTemplate(pugi::xml_node element);
    SItemPanel* TakePanel(int templateIndex);
    // Back to its recycle list: hover and capture let go, with its events muted the selected
    // bit and the focus inside cleared, hidden.
    void PutAway(const Row& row);
    void DestroyAllPanels();
    void ResetRecycleLists(int templateCount);
    int GetRecycleListCount() const { return static_cast<int>(recycle_.size()); }
    void PaintRows(IRenderTarget* target, const RECT* area);
    // Takes the selected bit (and the inner focus) from one row and gives the bit to another.
    void MoveSelectedBit(SItemPanel* from, SItemPanel* to);
    // Both bars for content totalHeight high and totalWidth wide shown below reservedTop pixels
    // of the client area (a header); positions pulled back into the new ranges.
    void SetScrollBars(int totalHeight, int totalWidth, int reservedTop);
    // Scrolls for Page Up, Page Down, Home and End; FALSE for any other key. towardsStart is
    // set for Page Up and Home.
    BOOL ScrollByKey(UINT key, bool* towardsStart);

    std::vector<Row> visible_;
    std::vector<std::deque<SItemPanel*>> recycle_;
    SItemPanel* capturePanel_ = nullptr;
    SItemPanel* hoverPanel_ = nullptr;
    SXmlDoc template_;
    BOOL wantTab_ = FALSE;

private:
    BOOL HandleItemViewMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool OnPanelClick(EventArgs* args);
    bool OnPanelDbClick(EventArgs* args);
    void HandleMouse(UINT message, WPARAM wParam, LPARAM lParam);
    void HandleKeyDown(WPARAM wParam, LPARAM lParam);
    void SetHoverPanel(SItemPanel* panel, WPARAM wParam, POINT local);
    // Sends a key or IME message to the selected row; FALSE when no row took it.
    BOOL PassToSelectedRow(UINT message, WPARAM wParam, LPARAM lParam);
    LPARAM ToPanel(SItemPanel* panel, LPARAM lParam) const;
};

}  // namespace LOOM
