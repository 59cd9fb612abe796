// What the item views (tree view, tile view, multi-column list view) share: rows that are item
// panels made from a template, recycled per template index; the mouse passed to the row under
// it (or the row holding the capture) in row coordinates; focus, wheel, key and IME messages
// passed to the selected row; and the rows painted where the view places them.
#pragma once

#include <vector>

#include "control/IItemContainer.h"
#include "control/SPanel.h"

namespace LOOM {

class SItemPanel;

class SItemViewBase : public SPanel, public IItemContainer {
public:
    SItemViewBase();
    ~SItemViewBase() override;

    void ApplyColorize(COLORREF colour) override;
    BOOL UpdateCursor(POINT point) override;
    BOOL QueryTipInfo(POINT point, WindowTipInfo* info) override;
    UINT GetWantedKeys() override { return wantTab_ ? 0xFFFF : 0x80000001; }
    int RetranslateTexts() override;
    void ApplyScale(int scale) override;

    // IItemContainer.
    void SetItemCapture(SItemPanel* panel, BOOL capture) override;
    BOOL GetItemRect(SItemPanel* panel, RECT& rect) override { return panel && RowRect(panel, &rect); }
    BOOL DefersItemRedraw() override { return TRUE; }
    void RequestItemRelayout(SItemPanel*) override {}

protected:
    // Item state bits of a row.
    enum : DWORD { kItemHover = 0x1, kItemSelected = 0x4 };
    struct Row {
        SItemPanel* panel;
        int templateIndex;
    };

    // Where the view shows the row (view coordinates); FALSE when it does not.
    virtual BOOL RowRect(SItemPanel* panel, RECT* rect) const = 0;
    // The selected row's panel, or null when it is not in view.
    virtual SItemPanel* SelectedPanel() const = 0;
    virtual void OnRowClick(SItemPanel* panel) = 0;
    virtual void OnRowDbClick(SItemPanel*) {}
    // A left, right or middle press that hit no row.
    virtual void OnPressBesideRows() {}
    virtual void HandleKey(UINT key) = 0;
    virtual BOOL HasAdapter() const = 0;

    // The messages every item view handles alike; FALSE leaves the message to the view.
    BOOL HandleItemViewMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    SItemPanel* TakePanel(int templateIndex);
    // Back to its recycle list: hover and capture let go, the selected bit and inner focus
    // cleared without events, hidden.
    void PutAway(const Row& row);
    void DestroyAllPanels();
    void ResetRecycleLists(int templateCount);
    void PaintRows(IRenderTarget* target, const RECT* area);
    // The visible row showing that index (views of numbered items), or null.
    SItemPanel* FindIndexPanel(int index) const;
    // Selection of numbered items: the list view's changing and changed events, the veto, and
    // the selected bit moved between the rows in view.
    void SelectIndex(int& selected, int index, bool notify);
    // Takes the selected bit (and the inner focus) from one row and gives the bit to another.
    void MoveSelectedBit(SItemPanel* from, SItemPanel* to);
    // Both bars for content totalHeight high and totalWidth wide shown below reservedTop pixels
    // of the client area (a header); positions pulled back into the new ranges.
    void SetScrollBars(int totalHeight, int totalWidth, int reservedTop);
    // Sends a key to the selected row first when the view wants Tab; TRUE when the row took it.
    BOOL PassKeyToSelectedRow(UINT key);
    void SendKeyToOwner(UINT key);

    std::vector<Row> visible_;
    std::vector<std::vector<SItemPanel*>> recycle_;
    SItemPanel* capturePanel_ = nullptr;
    SItemPanel* hoverPanel_ = nullptr;
    pugi::xml_document template_;
    int wantTab_ = 0;

private:
    bool OnPanelClick(EventArgs* args);
    bool OnPanelDbClick(EventArgs* args);
    void HandleMouse(UINT message, WPARAM wParam, LPARAM lParam);
    LPARAM ToPanel(SItemPanel* panel, LPARAM lParam) const;
    SItemPanel* HitTestPanel(POINT& point) const;
};

}  // namespace LOOM
