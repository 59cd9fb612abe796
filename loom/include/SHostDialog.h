// A host window that runs modally: DoModal disables the owner, shows the dialog and runs a
// message loop of its own until EndDialog, and returns the code given to EndDialog. Buttons
// with the ids 1 and 2 end it with IDOK and IDCANCEL; Escape clicks the one of id 2, Enter the
// default button (id 1 unless a dialog names another).
#pragma once

#include "SHostWnd.h"

namespace LOOM {

class SHostDialog : public SHostWnd {
public:
    // The code of a dialog that has not ended.
    static constexpr int kNotEnded = static_cast<int>(0xCCCCCCCCu);

    explicit SHostDialog(const wchar_t* layoutRef = nullptr);
    ~SHostDialog() override;

    virtual INT_PTR DoModal(HWND owner = nullptr);
    // Only the first end counts.
    virtual void EndDialog(INT_PTR code);

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"hostdlg"; }
    BOOL HandleEvent(EventArgs* args) override;
    SMessageLoop* GetMessageLoop() override { return msgLoop_; }
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    int GetResultCode() const { return retCode_; }

protected:
    // The dialog's own entries; then the host's table.
    virtual BOOL ProcessDialogMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
    // The id of the button Enter clicks when the tree leaves the key unused.
    virtual int DefaultButtonId() const { return IDOK; }
    void HideDialog();

    BOOL dlgMsgHandled_ = FALSE;
    int retCode_ = kNotEnded;
    SMessageLoop* msgLoop_ = nullptr;
};

}  // namespace LOOM
