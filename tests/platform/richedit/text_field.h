// A text field for the tests: a window whose procedure hands keyboard, mouse and focus
// messages to text services made by "riched20.dll", with a host that records what the text
// services ask of it. Input goes through the window system (injected keys, characters and
// clicks), so modifier keys and double clicks work as in the program.
#pragma once

#include <windows.h>
#include <richedit.h>
#include <textserv.h>

#include <string>
#include <vector>

namespace richedit_test {

struct HostConfig {
    DWORD bits = 0;              // TXTBIT_* the host reports
    DWORD scrollBars = 0;        // ES_AUTOHSCROLL, WS_VSCROLL ...
    DWORD maxLength = 32767;
    wchar_t passwordChar = L'*';
    const wchar_t* face = L"Noto Sans";
    LONG heightTwips = 200;      // 10 points
    WORD align = PFA_LEFT;
    RECT client{0, 0, 200, 30};  // in the window's client coordinates
    RECT insetHimetric{0, 0, 0, 0};
};

class FakeHost;

class TextField {
public:
    explicit TextField(const HostConfig& config = HostConfig());
    ~TextField();
    TextField(const TextField&) = delete;
    TextField& operator=(const TextField&) = delete;

    ITextServices* services() const { return services_; }
    FakeHost& host() const { return *host_; }
    HWND window() const { return window_; }

    LRESULT Send(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0);
    std::wstring Text();
    void SetText(const std::wstring& text);
    CHARRANGE Sel();
    void SetSel(LONG from, LONG to);

    // Input through the window system.
    void Focus();
    void Type(const std::wstring& text);
    void Key(UINT vk, bool ctrl = false, bool shift = false);
    void Click(int x, int y, bool shift = false);
    void DoubleClick(int x, int y);
    void Drag(int fromX, int fromY, int toX, int toY);
    void Pump();

    // Where a position lies (client coordinates) and which position a point hits.
    POINT PosFromChar(LONG pos);
    LONG CharFromPos(int x, int y);
    // Draws into a fresh white bitmap of the client size; pixels are 0x00RRGGBB.
    std::vector<uint32_t> Render();

private:
    HWND window_ = nullptr;
    FakeHost* host_ = nullptr;
    ITextServices* services_ = nullptr;
};

class FakeHost final : public ITextHost {
public:
    FakeHost(const HostConfig& config, HWND window);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HDC TxGetDC() override { return GetDC(nullptr); }
    INT TxReleaseDC(HDC hdc) override { return ReleaseDC(nullptr, hdc); }
    BOOL TxShowScrollBar(INT, BOOL) override { return TRUE; }
    BOOL TxEnableScrollBar(INT, INT) override { return TRUE; }
    BOOL TxSetScrollRange(INT bar, LONG, INT max, BOOL) override;
    BOOL TxSetScrollPos(INT bar, INT pos, BOOL) override;
    void TxInvalidateRect(LPCRECT, BOOL) override { ++invalidations; }
    void TxViewChange(BOOL) override {}
    BOOL TxCreateCaret(HBITMAP, INT width, INT height) override;
    BOOL TxShowCaret(BOOL show) override;
    BOOL TxSetCaretPos(INT x, INT y) override;
    BOOL TxSetTimer(UINT, UINT) override { return TRUE; }
    void TxKillTimer(UINT) override {}
    void TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) override {}
    void TxSetCapture(BOOL capture) override;
    void TxSetFocus() override { SetFocus(window_); }
    void TxSetCursor(HCURSOR cursor, BOOL) override { SetCursor(cursor); }
    BOOL TxScreenToClient(LPPOINT pt) override { return ScreenToClient(window_, pt); }
    BOOL TxClientToScreen(LPPOINT pt) override { return ClientToScreen(window_, pt); }
    HRESULT TxActivate(LONG* old) override;
    HRESULT TxDeactivate(LONG) override { return S_OK; }
    HRESULT TxGetClientRect(LPRECT prc) override;
    HRESULT TxGetViewInset(LPRECT prc) override;
    HRESULT TxGetCharFormat(const CHARFORMATW** ppCF) override;
    HRESULT TxGetParaFormat(const PARAFORMAT** ppPF) override;
    COLORREF TxGetSysColor(int index) override { return GetSysColor(index); }
    HRESULT TxGetBackStyle(TXTBACKSTYLE* style) override;
    HRESULT TxGetMaxLength(DWORD* length) override;
    HRESULT TxGetScrollBars(DWORD* bars) override;
    HRESULT TxGetPasswordChar(TCHAR* ch) override;
    HRESULT TxGetAcceleratorPos(LONG* pos) override;
    HRESULT TxGetExtent(LPSIZEL) override { return E_NOTIMPL; }
    HRESULT OnTxCharFormatChange(const CHARFORMATW*) override { return S_OK; }
    HRESULT OnTxParaFormatChange(const PARAFORMAT*) override { return S_OK; }
    HRESULT TxGetPropertyBits(DWORD mask, DWORD* bits) override;
    HRESULT TxNotify(DWORD code, void*) override;
    HIMC TxImmGetContext() override { return ImmGetContext(window_); }
    void TxImmReleaseContext(HIMC himc) override { ImmReleaseContext(window_, himc); }
    HRESULT TxGetSelectionBarWidth(LONG* width) override;

    HostConfig config;
    CHARFORMAT2W charFormat{};
    PARAFORMAT2 paraFormat{};
    std::vector<DWORD> notifications;
    int invalidations = 0;
    bool caretShown = false;
    SIZE caretSize{};
    POINT caretPos{};
    bool captured = false;
    LONG vRangeMax = -1;
    LONG vPos = -1;

private:
    HWND window_;
};

}  // namespace richedit_test
