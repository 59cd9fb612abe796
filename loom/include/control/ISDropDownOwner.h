// What a window that opens a drop-down window offers it: the window it belongs to, and the
// two moments of the drop-down's life at which the owner fills and empties it.
#pragma once

namespace LOOM {

class SWindow;
class SDropDownWnd;

struct ISDropDownOwner {
    virtual SWindow* GetDropDownOwner() = 0;
    // The native window exists now; the owner puts its content in.
    virtual void OnCreateDropDown(SDropDownWnd* dropDown) = 0;
    // The native window is being destroyed; the owner takes back what it lent.
    virtual void OnDestroyDropDown(SDropDownWnd* dropDown) = 0;

protected:
    ~ISDropDownOwner() = default;
};

}  // namespace LOOM
