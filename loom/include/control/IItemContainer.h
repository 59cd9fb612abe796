// What an item panel asks of the item view that shows it: the mouse capture on its behalf,
// where its row lies in the view, and whether repaints wait for the view's paint cycle.
#pragma once

#include <windows.h>

namespace LOOM {

class SItemPanel;

struct IItemContainer {
    // The view takes (or gives back) the host's capture for the panel.
    virtual void SetItemCapture(SItemPanel* panel, BOOL capture) = 0;
    // The panel's row in the view's coordinates.
    virtual BOOL GetItemRect(SItemPanel* panel, RECT& rect) = 0;
    virtual BOOL DefersItemRedraw() = 0;
    virtual void RequestItemRelayout(SItemPanel* panel) = 0;

protected:
    ~IItemContainer() = default;
};

}  // namespace LOOM
