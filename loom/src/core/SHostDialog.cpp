/*
 * Runs a host window as a modal dialog on a message loop of its own. DoModal disables the owner,
 * creates the window, sends WM_INITDIALOG and stays in the loop until EndDialog stores a result in
 * retCode_ and quits it; kNotEnded there means that no result exists yet. Messages are offered
 * first to the dialog's own handling, then to the host window and last to child controls by
 * reflection.
 */
#include "SHostDialog.h"

#include <cwchar>

#include "SApplication.h"
#include "SLog.h"

namespace LOOM {

namespace {

// Without WS_VISIBLE, since DoModal shows the window only after WM_INITDIALOG has been handled.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CLIPCHILDREN;
constexpr UINT kHideFlags = SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE;

IMsgLoopFactory* LoopFactory() {
    SApplication* app = SApplication::GetSingletonPtr();
    return app ? app->GetMsgLoopFactory() : nullptr;
}

bool IsCtlColor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

}  // namespace

// Without an application or a loop factory msgLoop_ stays null, and DoModal then refuses to run.
SHostDialog::SHostDialog(const wchar_t* layoutRef) : SHostWnd(layoutRef) {
    if (IMsgLoopFactory* factory = LoopFactory()) msgLoop_ = factory->CreateMsgLoop();
}

SHostDialog::~SHostDialog() {
    if (IMsgLoopFactory* factory = LoopFactory()) factory->DestroyMsgLoop(msgLoop_);
}

BOOL SHostDialog::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"hostdlg") == 0) || SHostWnd::IsClassName(name);
}

INT_PTR SHostDialog::DoModal(HWND owner) {
    if (!owner) owner = ::GetActiveWindow();
    // Remembers whether this call disabled the owner. One that was already disabled, by another
    // dialog for instance, must stay so afterwards.
    BOOL ownerDisabled = FALSE;
    if (owner && owner != ::GetDesktopWindow() && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        ownerDisabled = TRUE;
    }
    // The zero size lets the layout decide and makes Create centre the window on its owner.
    HWND hwnd = msgLoop_ ? Create(owner, kDialogStyle, 0, 0, 0, 0, 0) : nullptr;
    if (!hwnd) {
        if (!msgLoop_) LOOM_LOG(kLogError, "LOOM::SHostDialog::DoModal", "SHostDialog::DoModal - no message loop");
        if (ownerDisabled) ::EnableWindow(owner, TRUE);
        return 0;
    }
    ::SendMessageW(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(hwnd), 0);
    // A WM_INITDIALOG handler may already have called EndDialog; the window is then never shown
    // and the loop not entered.
    if (retCode_ == kNotEnded) {
        HWND previousActive = ::SetActiveWindow(hwnd);
        const BOOL tool = (::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
        ::ShowWindow(hwnd, tool ? SW_SHOWNOACTIVATE : SW_SHOWNORMAL);
        const int exitCode = msgLoop_->Run();
        // The application is quitting: its own loop must end as well.
        if (retCode_ == kNotEnded) ::PostQuitMessage(exitCode);
        if (::IsWindow(hwnd)) ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, kHideFlags);
        if (previousActive && ::IsWindow(previousActive)) ::SetActiveWindow(previousActive);
    }
    // The owner is enabled before the dialog is destroyed, because Windows cannot activate a
    // disabled window and would pick another one.
    if (ownerDisabled) ::EnableWindow(owner, TRUE);
    if (::IsWindow(hwnd)) ::DestroyWindow(hwnd);
    return retCode_;
}

// The first result wins; later calls do nothing. After quitting the loop it hides the window and
// posts WM_NULL, so that a loop waiting for input wakes up.
void SHostDialog::EndDialog(INT_PTR code) {
    if (retCode_ != kNotEnded) return;
    retCode_ = static_cast<int>(code);
    if (msgLoop_) msgLoop_->Quit();
    if (GetHwnd()) {
        HideDialog();
        ::PostMessageW(GetHwnd(), WM_NULL, 0, 0);
    }
}

void SHostDialog::HideDialog() { ::SetWindowPos(GetHwnd(), nullptr, 0, 0, 0, 0, kHideFlags); }

// A command from a child with the id IDOK or IDCANCEL ends the dialog with that id as the result.
BOOL SHostDialog::HandleEvent(EventArgs* args) {
    if (!args || args->GetID() != EventCmd::EventID) return FALSE;
    if (args->idFrom_ == IDOK || args->idFrom_ == IDCANCEL) {
        EndDialog(args->idFrom_);
        return TRUE;
    }
    return FALSE;
}

BOOL SHostDialog::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                       DWORD dwMsgMapID) {
    // Handling a message can send others through here, so the outer message's flag is put back at
    // the end.
    const BOOL saved = dlgMsgHandled_;
    BOOL handled = ProcessDialogMessage(uMsg, wParam, lParam, lResult);
    if (!handled) handled = SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    if (!handled) {
        BOOL reflected = FALSE;
        const LRESULT reflectedResult = ReflectChildNotify(uMsg, wParam, lParam, reflected);
        // A child that answers a colour message with no brush leaves it to the default procedure.
        if (reflected && !(IsCtlColor(uMsg) && reflectedResult == 0)) {
            lResult = reflectedResult;
            handled = TRUE;
        }
    }
    dlgMsgHandled_ = saved;
    return handled;
}

BOOL SHostDialog::ProcessDialogMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    dlgMsgHandled_ = TRUE;
    lResult = 0;
    switch (uMsg) {
        case WM_CLOSE:
            // Handled here so that the default procedure does not destroy the window; DoModal does
            // that after its loop.
            EndDialog(IDCANCEL);
            return TRUE;
        case WM_KEYDOWN: {
            // OnKeyMessage reports through hostMsgHandled_, so the flag is read right after the
            // call and then restored.
            const BOOL savedHost = hostMsgHandled_;
            lResult = OnKeyMessage(uMsg, wParam, lParam);
            const BOOL treeHandled = hostMsgHandled_;
            hostMsgHandled_ = savedHost;
            // Escape and Enter press a button only if the window tree left the key unused.
            if (!treeHandled && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
                if (SWindow* button = FindChildById(wParam == VK_ESCAPE ? IDCANCEL : DefaultButtonId(), -1)) button->FireCommand();
            }
            return TRUE;
        }
        case WM_DESTROY:
            // Destroyed while running (by a handler of its own, say): the loop must not wait
            // for an end that cannot come any more.
            if (retCode_ == kNotEnded && msgLoop_ && msgLoop_->IsRunning()) EndDialog(IDCANCEL);
            // Reported as unhandled so that the host window still gets WM_DESTROY.
            dlgMsgHandled_ = FALSE;
            return FALSE;
        default:
            dlgMsgHandled_ = FALSE;
            return FALSE;
    }
}

}  // namespace LOOM
