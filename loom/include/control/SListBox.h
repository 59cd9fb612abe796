// A scrolling list of text items, each with an optional icon from an icon skin and a 32-bit
// user value. It draws its items itself, scrolls as a scroll view, keeps one selected item
// and, with hot tracking (a combo box's drop-down), one hovered item.
#pragma once

#include <memory>
#include <vector>

#include "STranslatedText.h"
#include "control/SScrollView.h"

namespace LOOM {

struct ListBoxItem {
    explicit ListBoxItem(ITrCtxProvider* provider) : text(provider) {}
    STranslatedText text;
    int icon = -1;  // -1: no icon
    UINT data = 0;
};

class SListBox : public SScrollView {
public:
    static const wchar_t* StaticClassTag() { return L"listbox"; }

    SListBox();
    ~SListBox() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"listbox"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    // Items come from the element's "items"; no child windows.
    BOOL CreateChildrenFromXml(pugi::xml_node element) override;
    // The arrows; Tab keeps moving the focus.
    UINT GetWantedKeys() override { return DLGC_WANTARROWS | DLGC_HASSETSEL; }
    int RetranslateTexts() override;
    void ApplyScale(int scale) override;

    // Draws one item into its rectangle.
    virtual void DrawItem(IRenderTarget* target, const RECT& rect, int index);

    // Appends an item; its index.
    int AddString(const wchar_t* text, int icon = -1, UINT data = 0);
    // index -1 or beyond the count: at the end. The index used.
    int InsertItem(int index, const wchar_t* text, int icon = -1, UINT data = 0);
    // Takes the record; the index used.
    int InsertItemRecord(int index, std::unique_ptr<ListBoxItem> item);
    // Removes every item without firing the selection events.
    void DeleteAll();

    int GetCount() const { return static_cast<int>(items_.size()); }
    int GetCurSel() const { return curSel_; }
    // The item the pointer is over, -1 for none.
    int GetHotIndex() const { return hotIndex_; }
    // Empty for an index outside the list.
    TStringT<wchar_t> GetItemText(int index, bool raw = false) const;
    // The item's icon index and user value; -1 and 0 for an index outside the list.
    int GetItemIcon(int index) const;
    UINT GetItemData(int index) const;
    // Selects without an event and without scrolling; a negative index clears the selection.
    // FALSE for an index past the end or the current selection.
    BOOL SetCurSel(int index);
    int GetTopIndex() const;
    // The item at a point (container coordinates), -1 for none; the point is rewritten into the
    // item's own coordinates.
    int HitTest(POINT& point) const;
    void EnsureVisible(int index);
    void RepaintItem(int index);
    // Fires the changing event, and unless a subscriber refuses, selects and fires changed.
    void ChangeSelection(int previous, int next);
    // The item height in pixels at the window's scale.
    int GetItemHeight() const;

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void Paint(IRenderTarget* target);
    // The view as tall as the items, as wide as the client area beside a vertical bar.
    void UpdateViewSize();
    RECT ItemRect(int index) const;
    void HandleMouseMove(POINT point);
    void HandleKeyDown(UINT key);
    int HitIndex(LPARAM lParam) const;
    // With hot tracking: the item a release chooses. When the items were replaced since the
    // press, the pressed item by its text wherever it is now; the current selection when it is
    // gone, so that a refill under the pointer never chooses another item.
    int ReleaseChoice(int hit) const;

    std::vector<std::unique_ptr<ListBoxItem>> items_;
    SLayoutSize itemHeight_;
    int curSel_ = -1;
    int hotIndex_ = -1;
    int hotTrack_ = 0;
    // Counts changes of the item set; a press remembers what it pressed and when.
    unsigned itemsEdition_ = 0;
    int pressedIndex_ = -1;
    unsigned pressedEdition_ = 0;
    TStringT<wchar_t> pressedText_;
    SLayoutSize iconX_, iconY_, textX_, textY_;
    COLORREF colorItemBkgnd_ = 0xFFFFFF;
    COLORREF colorItemBkgnd2_ = 0xFFFFFF;
    COLORREF colorItemSelBkgnd_ = 0xFFD19139;
    COLORREF colorItemHotBkgnd_ = 0x80D19139;
    COLORREF colorText_ = 0xFFFFFF;
    COLORREF colorSelText_ = 0xFFFFFF;
    SRefPtr<ISkinObj> itemSkin_;
    SRefPtr<ISkinObj> iconSkin_;
};

}  // namespace LOOM
