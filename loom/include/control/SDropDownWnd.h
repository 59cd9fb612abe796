// The borderless popup host a combo box (or a picker) opens under or above itself. It never
// takes activation; it ends when something is chosen or cancelled, when a click lands outside
// it, or when the keyboard focus or the application's activation goes elsewhere. The object
// deletes itself once its native window is gone.
#pragma once

#include <windows.h>

#include <pugixml.hpp>

#include "SHostWnd.h"
#include "SMessageLoop.h"
#include "control/ISDropDownOwner.h"

namespace LOOM {

class SDropDownWnd : public SHostWnd, public IMessageFilter {
public:
    // Exit codes of EndDropDown.
    enum : int { kExitNone = -1, kExitChosen = 1, kExitCancelled = 2 };

    explicit SDropDownWnd(ISDropDownOwner* owner);
    ~SDropDownWnd() override;

    // Creates the native popup at the screen rectangle, owned by the owner window's host
    // window, then lets the owner fill it; FALSE when the native window cannot be made (the
    // object then still exists and the caller deletes it).
    virtual BOOL Create(const RECT& rect, LPVOID param, DWORD style = WS_POPUP,
                        DWORD exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    // Only the first call counts: it keeps the code and destroys the native window.
    void EndDropDown(int exitCode);
    int GetExitCode() const { return exitCode_; }
    ISDropDownOwner* GetOwner() const { return owner_; }
    // Rebuilds the root from a style element (its attributes and children) and sets the
    // translation context of the window.
    BOOL LoadRootStyle(pugi::xml_node style, const wchar_t* trCtx);

    // The container's part: the drop-down keeps the system mouse capture while it lives, and
    // lives in its owner's message loop.
    BOOL ReleaseSwndCapture() override;
    SMessageLoop* GetMessageLoop() override;

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    void OnFinalMessage(HWND hWnd) override;

    // IMessageFilter: sees the owner loop's messages; consumes none.
    BOOL FilterMessage(MSG* pMsg) override;

protected:
    BOOL IsOwnWindowAlive() const { return GetHwnd() && ::IsWindow(GetHwnd()); }

    ISDropDownOwner* owner_;
    BOOL clicked_ = FALSE;
    int exitCode_ = kExitNone;

private:
    SMessageLoop* ownerLoop_ = nullptr;
};

// The combo boxes' drop-down: while it is open, the navigation keys and the wheel belong to
// its list wherever the keyboard focus is.
class SDropDownWnd_ComboBox : public SDropDownWnd {
public:
    using SDropDownWnd::SDropDownWnd;
    BOOL FilterMessage(MSG* pMsg) override;
};

}  // namespace LOOM
