#include "CSimpleWnd.h"

#include "SLog.h"

namespace LOOM {

namespace {

// One slot per thread: a window's first message arrives on the thread that creates it, before
// any other window of that thread can be made, so no lock is held across CreateWindowExW
// (where window procedures run and may wait for other threads).
thread_local CSimpleWnd* tCreating = nullptr;

}  // namespace

CSimpleWndHelper::CSimpleWndHelper(HINSTANCE hInst, LPCWSTR pszClassName, BOOL bImeApp)
    : atom_(0), module_(hInst), className_(pszClassName) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = bImeApp ? (CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_IME) : CS_DBLCLKS;
    wc.lpfnWndProc = &CSimpleWnd::StartWindowProc;
    wc.hInstance = hInst;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = pszClassName;
    atom_ = ::RegisterClassExW(&wc);
    if (!atom_) {
        LOOM_LOG(kLogError, "LOOM::CSimpleWndHelper::CSimpleWndHelper", "RegisterClassEx failed, error %u",
                 static_cast<unsigned>(::GetLastError()));
    }
}

CSimpleWndHelper::~CSimpleWndHelper() {
    if (atom_) ::UnregisterClassW(MAKEINTATOM(atom_), module_);
}

CSimpleWnd* CSimpleWndHelper::Lookup(HWND hWnd) const {
    std::lock_guard<std::mutex> g(tableLock_);
    auto* node = table_.Lookup(hWnd);
    return node ? node->value_ : nullptr;
}

void CSimpleWndHelper::Bind(HWND hWnd, CSimpleWnd* wnd) {
    std::lock_guard<std::mutex> g(tableLock_);
    table_.ValueAt(hWnd) = wnd;
}

void CSimpleWndHelper::Unbind(HWND hWnd) {
    std::lock_guard<std::mutex> g(tableLock_);
    table_.RemoveKey(hWnd);
}

void CSimpleWndHelper::SetCreating(CSimpleWnd* wnd) { tCreating = wnd; }

CSimpleWnd* CSimpleWndHelper::TakeCreating() {
    CSimpleWnd* wnd = tCreating;
    tCreating = nullptr;
    return wnd;
}

}  // namespace LOOM
