/*
 * Runs the windowless text services of riched20.dll inside a real popup window, so that tests can
 * drive them by message or by injected input. Input goes through the message queue to FieldProc,
 * which passes it to the services stored in the window's user data. The services take their
 * settings from FakeHost and report caret, scrolling and notifications to it, where they are
 * recorded. The services must be attached before the window is shown and detached before it is
 * destroyed, and the host must outlive them.
 */
#include "text_field.h"

#include <platform/user_hooks.h>

#include <cstring>

#include <gtest/gtest.h>

namespace richedit_test {

namespace {

// Injected mouse positions are on the screen, so the mouse helpers add these to the client
// coordinates that tests give.
constexpr int kWindowX = 100, kWindowY = 100;

// Passes on input and focus only. Painting is not among the messages forwarded: Render asks the
// services to draw instead.
LRESULT CALLBACK FieldProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Null until the constructor stores the pointer and again once the destructor clears it.
    // Messages in those times get the default handling.
    auto* services = reinterpret_cast<ITextServices*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        case WM_KEYDOWN:
        case WM_CHAR:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            if (services) {
                LRESULT result = 0;
                // Only S_OK counts as handled. Other results, such as S_FALSE, go on to
                // DefWindowProcW.
                if (services->TxSendMessage(msg, wparam, lparam, &result) == S_OK) return result;
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

const wchar_t* FieldClass() {
    // The static's initializer runs once, at the first field. Registering the same class name
    // again for a later field would fail.
    static ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        // Without this style Windows sends the second press of a double click as another
        // WM_LBUTTONDOWN, never as WM_LBUTTONDBLCLK.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = FieldProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"RichEditTestField";
        return RegisterClassExW(&wc);
    }();
    (void)atom;
    return L"RichEditTestField";
}

}  // namespace

// Fills both formats up front, because the services are later given pointers to these members and
// not copies.
FakeHost::FakeHost(const HostConfig& c, HWND window) : config(c), window_(window) {
    charFormat.cbSize = sizeof(CHARFORMAT2W);
    charFormat.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_CHARSET | CFM_OFFSET | CFM_COLOR | CFM_FACE | CFM_SIZE;
    // Twips are twentieths of a point, so 240 stands for a 12 point font.
    charFormat.yHeight = config.heightTwips;
    charFormat.crTextColor = RGB(0, 0, 0);
    // Copies at most LF_FACESIZE - 1 characters, so a longer name is cut and the last element is
    // not written here.
    wcsncpy(charFormat.szFaceName, config.face, LF_FACESIZE - 1);
    paraFormat.cbSize = sizeof(PARAFORMAT2);
    paraFormat.dwMask = PFM_ALL | PFM_RTLPARA;
    paraFormat.wAlignment = config.align;
    paraFormat.cTabCount = 1;
    // The single tab stop lies at 720 twips, half an inch.
    paraFormat.rgxTabs[0] = 720;
}

// Takes no reference when it hands itself out. TextField owns the host and deletes it, whatever
// the services still count.
HRESULT STDMETHODCALLTYPE FakeHost::QueryInterface(REFIID riid, void** ppv) {
    if (IsEqualIID(riid, IID_ITextHost) || IsEqualIID(riid, IID_IUnknown)) {
        *ppv = this;
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// Bar 1 is SB_VERT. Calls for the horizontal bar succeed too, but leave no trace.
BOOL FakeHost::TxSetScrollRange(INT bar, LONG, INT max, BOOL) {
    if (bar == 1) vRangeMax = max;
    return TRUE;
}

BOOL FakeHost::TxSetScrollPos(INT bar, INT pos, BOOL) {
    if (bar == 1) vPos = pos;
    return TRUE;
}

// No system caret is made: the size, visibility and position are only noted, for tests to read.
BOOL FakeHost::TxCreateCaret(HBITMAP, INT width, INT height) {
    caretSize = SIZE{width, height};
    return TRUE;
}

BOOL FakeHost::TxShowCaret(BOOL show) {
    caretShown = show != FALSE;
    return TRUE;
}

BOOL FakeHost::TxSetCaretPos(INT x, INT y) {
    caretPos = POINT{x, y};
    return TRUE;
}

// Unlike the caret, the capture is real, since a drag that leaves the window needs its mouse moves
// delivered.
void FakeHost::TxSetCapture(BOOL capture) {
    captured = capture != FALSE;
    if (capture) SetCapture(window_);
    else ReleaseCapture();
}

HRESULT FakeHost::TxActivate(LONG* old) {
    if (old) *old = 0;
    return S_OK;
}

HRESULT FakeHost::TxGetClientRect(LPRECT prc) {
    *prc = config.client;
    return S_OK;
}

// The inset is in HIMETRIC, hundredths of a millimetre: 2540 make an inch, which is 96 pixels at
// 96 dpi.
HRESULT FakeHost::TxGetViewInset(LPRECT prc) {
    *prc = config.insetHimetric;
    return S_OK;
}

HRESULT FakeHost::TxGetCharFormat(const CHARFORMATW** ppCF) {
    *ppCF = &charFormat;
    return S_OK;
}

HRESULT FakeHost::TxGetParaFormat(const PARAFORMAT** ppPF) {
    *ppPF = &paraFormat;
    return S_OK;
}

// Being transparent, the text leaves the background alone, so the white that Render fills in shows
// through.
HRESULT FakeHost::TxGetBackStyle(TXTBACKSTYLE* style) {
    *style = TXTBACK_TRANSPARENT;
    return S_OK;
}

HRESULT FakeHost::TxGetMaxLength(DWORD* length) {
    *length = config.maxLength;
    return S_OK;
}

HRESULT FakeHost::TxGetScrollBars(DWORD* bars) {
    *bars = config.scrollBars;
    return S_OK;
}

HRESULT FakeHost::TxGetPasswordChar(TCHAR* ch) {
    *ch = config.passwordChar;
    return S_OK;
}

// -1 means that no character is underlined as an accelerator.
HRESULT FakeHost::TxGetAcceleratorPos(LONG* pos) {
    *pos = -1;
    return S_OK;
}

// Answers only for the bits asked about: with a mask of TXTBIT_MULTILINE the result is that bit or
// zero, whatever else is set.
HRESULT FakeHost::TxGetPropertyBits(DWORD mask, DWORD* bits) {
    *bits = config.bits & mask;
    return S_OK;
}

// Codes are kept in the order they came. The data that goes with them is dropped.
HRESULT FakeHost::TxNotify(DWORD code, void*) {
    notifications.push_back(code);
    return S_OK;
}

HRESULT FakeHost::TxGetSelectionBarWidth(LONG* width) {
    *width = 0;
    return S_OK;
}

TextField::TextField(const HostConfig& config) {
    // Right and bottom serve as width and height, so the client rectangle is expected to start at
    // 0, 0.
    const int w = config.client.right, h = config.client.bottom;
    // A popup without a frame has its client area at the window's own corner, which is what makes
    // adding kWindowX and kWindowY enough.
    window_ = CreateWindowExW(0, FieldClass(), L"", WS_POPUP, kWindowX, kWindowY, w, h, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(nullptr, window_);
    host_ = new FakeHost(config, window_);
    HMODULE library = LoadLibraryW(L"riched20.dll");
    EXPECT_NE(nullptr, library);
    auto create = reinterpret_cast<PCreateTextServices>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "CreateTextServices")));
    EXPECT_NE(nullptr, create);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(S_OK, create(nullptr, host_, &unknown));
    // The query adds a reference of its own, so the first one is given back on the next line. The
    // one that remains is released in the destructor.
    EXPECT_EQ(S_OK, unknown->QueryInterface(IID_ITextServices, reinterpret_cast<void**>(&services_)));
    unknown->Release();
    services_->OnTxInPlaceActivate(nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(services_));
    // Shown (and focused) only now that the messages reach the text services.
    ShowWindow(window_, SW_SHOW);
    Pump();
}

// The order matters: the pointer is cleared first, so messages sent while the window is destroyed
// do not reach the services, and the host goes last because the services may call it while they
// deactivate and release.
TextField::~TextField() {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    services_->OnTxInPlaceDeactivate();
    services_->Release();
    delete host_;
    Pump();
    // Injected input state does not belong to one field, so it is reset for the next.
    platform::user::resetInputState();
}

// Goes straight to the services, past the window and its queue. The result stays 0 if they do not
// set one.
LRESULT TextField::Send(UINT msg, WPARAM wparam, LPARAM lparam) {
    LRESULT result = 0;
    services_->TxSendMessage(msg, wparam, lparam, &result);
    return result;
}

// WM_GETTEXT takes a size that includes the terminator but returns the count without it, hence the
// extra character and the trim afterwards. Empty text uses a buffer of one and comes back empty.
std::wstring TextField::Text() {
    const LRESULT length = Send(WM_GETTEXTLENGTH);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied = Send(WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(copied));
    return text;
}

void TextField::SetText(const std::wstring& text) { Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())); }

CHARRANGE TextField::Sel() {
    // Starts at -1 so that a message nobody answers does not look like a caret at position 0.
    CHARRANGE range{-1, -1};
    Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    return range;
}

// Follows EM_SETSEL: 0 and -1 select everything.
void TextField::SetSel(LONG from, LONG to) { Send(EM_SETSEL, static_cast<WPARAM>(from), static_cast<LPARAM>(to)); }

void TextField::Focus() {
    SetForegroundWindow(window_);
    SetFocus(window_);
    Pump();
}

void TextField::Pump() {
    MSG msg;
    // Empties the thread's queue and returns without waiting. Input has to pass through here
    // before a test can see its effect.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void TextField::Type(const std::wstring& text) {
    for (wchar_t c : text) platform::user::injectChar(c);
    Pump();
}

// The modifiers go down before the key and come up after it. All of this is injected before Pump
// runs, so the services must see the key state as of each message, not as of now.
void TextField::Key(UINT vk, bool ctrl, bool shift) {
    if (ctrl) platform::user::injectKey(VK_CONTROL, true);
    if (shift) platform::user::injectKey(VK_SHIFT, true);
    platform::user::injectKey(vk, true);
    platform::user::injectKey(vk, false);
    if (shift) platform::user::injectKey(VK_SHIFT, false);
    if (ctrl) platform::user::injectKey(VK_CONTROL, false);
    Pump();
}

void TextField::Click(int x, int y, bool shift) {
    if (shift) platform::user::injectKey(VK_SHIFT, true);
    platform::user::injectMouseMove(kWindowX + x, kWindowY + y);
    platform::user::injectMouseButton(VK_LBUTTON, true, kWindowX + x, kWindowY + y);
    platform::user::injectMouseButton(VK_LBUTTON, false, kWindowX + x, kWindowY + y);
    if (shift) platform::user::injectKey(VK_SHIFT, false);
    Pump();
    // The next click is a click of its own, not the second of a double click.
    platform::user::advanceVirtualClock(1000);
}

// The clock stands still between the two presses and the spot is the same, so the second counts as
// a double click. Moving the clock on afterwards keeps the next press apart.
void TextField::DoubleClick(int x, int y) {
    platform::user::injectMouseMove(kWindowX + x, kWindowY + y);
    for (int i = 0; i < 2; ++i) {
        platform::user::injectMouseButton(VK_LBUTTON, true, kWindowX + x, kWindowY + y);
        platform::user::injectMouseButton(VK_LBUTTON, false, kWindowX + x, kWindowY + y);
    }
    Pump();
    platform::user::advanceVirtualClock(1000);
}

void TextField::Drag(int fromX, int fromY, int toX, int toY) {
    platform::user::injectMouseMove(kWindowX + fromX, kWindowY + fromY);
    platform::user::injectMouseButton(VK_LBUTTON, true, kWindowX + fromX, kWindowY + fromY);
    // The press must be handled before the mouse moves on: that is when the services can take the
    // capture.
    Pump();
    // Beyond the window: the capture keeps the moves coming.
    platform::user::injectMouseMove(kWindowX + toX, kWindowY + toY);
    Pump();
    platform::user::injectMouseButton(VK_LBUTTON, false, kWindowX + toX, kWindowY + toY);
    Pump();
    platform::user::advanceVirtualClock(1000);
}

// This is the rich edit form of the message: the point is filled in through wparam and the
// character index goes in lparam.
POINT TextField::PosFromChar(LONG pos) {
    POINTL point{-1, -1};
    Send(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&point), pos);
    return POINT{point.x, point.y};
}

LONG TextField::CharFromPos(int x, int y) {
    POINTL point{x, y};
    return static_cast<LONG>(Send(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&point)));
}

// Returns the field row by row from the top as 0xRRGGBB, so the pixel at x, y is at index y * w +
// x and untouched background is 0xFFFFFF.
std::vector<uint32_t> TextField::Render() {
    const RECT client = host_->config.client;
    const int w = client.right - client.left, h = client.bottom - client.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down. A positive one would put the bottom row first.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    std::memset(bits, 0xFF, static_cast<size_t>(w) * h * 4);
    RECTL bounds{client.left, client.top, client.right, client.bottom};
    EXPECT_EQ(S_OK, services_->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &bounds, nullptr, nullptr,
                                      nullptr, 0, TXTVIEW_ACTIVE));
    // Copied now, because the bits belong to the bitmap and go when it is deleted.
    std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + w * h);
    // The top byte holds no colour and drawing may change it, so it is cleared to keep comparisons
    // to the colour alone.
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

}  // namespace richedit_test
