// The hidden window that a running native menu sends its owner-draw and notification
// messages to: it measures and draws the items with the menu's attributes and passes the
// menu's notifications on to the real owner.
#pragma once

#include <windows.h>

#include "CSimpleWnd.h"
#include "SRefPtr.h"
#include "control/SMenuAttr.h"

namespace LOOM {

// The owner-draw messages of a window, each in its own overridable handler; reflected forms
// (message + 0x2000) are handled alike.
class SOwnerDraw {
public:
    virtual ~SOwnerDraw() = default;
    BOOL ProcessOwnerDraw(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

protected:
    virtual void DrawItem(DRAWITEMSTRUCT* item) = 0;
    virtual void MeasureItem(MEASUREITEMSTRUCT* item) = 0;
    virtual int CompareItem(COMPAREITEMSTRUCT*) { return 0; }
    virtual BOOL DeleteItem(DELETEITEMSTRUCT*) { return TRUE; }
};

class SMenuODWnd : public CSimpleWnd, public SOwnerDraw {
public:
    SMenuODWnd(HWND owner, SMenuAttr* attr);

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    void DrawItem(DRAWITEMSTRUCT* item) override;
    void MeasureItem(MEASUREITEMSTRUCT* item) override;
    LRESULT OnMenuChar(WCHAR ch, HMENU menu);

private:
    HWND owner_;
    SRefPtr<SMenuAttr> attr_;
};

}  // namespace LOOM
