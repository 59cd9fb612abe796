// Split windows: panes side by side (columns) or stacked (rows) with draggable separators
// between them. Space is shared by each pane's ideal, minimum and maximum size and priority.
#pragma once

#include <vector>

#include "SWindow.h"

namespace LOOM {

class EventSplitPaneMoved : public EventArgs {
    LOOM_EVENT_CLASS(22000, L"on_split_pane_moved")
    using EventArgs::EventArgs;
    RECT rect_{};
};

class SSplitPane : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"pane"; }

    SSplitPane();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"pane"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

    void MoveAndNotify(const RECT& rect);
    // The pane's own visibility, whatever its parents show.
    BOOL IsShown() const { return IsVisible(FALSE); }

    int idealSize_ = 20;
    int minSize_ = 0;
    int maxSize_ = 10000;
    int priority_ = 0;
};

class SSplitWnd : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"splitwnd"; }

    SSplitWnd();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"splitwnd"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    BOOL CreateChildrenFromXml(pugi::xml_node element) override;
    BOOL UpdateCursor(POINT point) override;
    void ArrangeChildren() override;

    // The pane's index, or -1 when it is already in; a negative index appends.
    int InsertPane(SSplitPane* pane, int index);
    int GetPaneCount() const { return static_cast<int>(panes_.size()); }
    SSplitPane* GetPane(int index) const;
    // The separator being dragged, -1 for none.
    int GetDraggedSeparator() const { return dragSeparator_; }

    // A pane's share of the space while it is being distributed.
    struct PaneRecord {
        SSplitPane* pane = nullptr;
        int size = 0;
        int ideal = 0;
        int min = 0;
        int max = 0;
    };
    // Spreads a change of size over records in priority order: towards the ideal sizes first,
    // then to the limits from the lowest priority up. Returns what no pane could take.
    static int SpreadChange(std::vector<PaneRecord*>& byPriority, int delta);

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    int sepSize_ = 5;
    int vertical_ = 1;  // 1: panes side by side
    int adjustable_ = 1;
    ISkinObj* sepSkin_ = nullptr;  // owned by the skin pool

private:
    PaneRecord RecordOf(SSplitPane* pane) const;
    std::vector<PaneRecord> RecordsInDisplayOrder() const;
    static std::vector<PaneRecord*> InPriorityOrder(std::vector<PaneRecord>& records, size_t from, size_t to);
    void LayOut(std::vector<PaneRecord>& records);
    int PlacePanes(const std::vector<PaneRecord>& records, int start);
    int Extent(const RECT& rc) const { return vertical_ ? rc.right - rc.left : rc.bottom - rc.top; }
    int StartOf(const RECT& rc) const { return vertical_ ? rc.left : rc.top; }
    int Along(POINT point) const { return vertical_ ? point.x : point.y; }
    void Paint(IRenderTarget* target);
    void OnPress(UINT flags, POINT point);
    void OnDrag(POINT point);
    // Changes one record by amount within its limits and spreads the rest over the others of
    // its group.
    static void ResizeWithin(std::vector<PaneRecord>& records, size_t from, size_t to, size_t which, int amount);

    std::vector<SSplitPane*> panes_;        // display order; the panes are children
    std::vector<SSplitPane*> byPriority_;   // highest priority first
    POINT lastPoint_{};
    int dragSeparator_ = -1;   // index of the pane before the separator
    int dragAfter_ = -1;       // index of the pane after it
};

// Panes side by side with the built-in vertical separator.
class SSplitWnd_Col : public SSplitWnd {
public:
    static const wchar_t* StaticClassTag() { return L"splitcol"; }
    SSplitWnd_Col();
    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"splitcol"; }
};

// Panes stacked with the built-in horizontal separator.
class SSplitWnd_Row : public SSplitWnd {
public:
    static const wchar_t* StaticClassTag() { return L"splitrow"; }
    SSplitWnd_Row();
    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"splitrow"; }
};

}  // namespace LOOM
