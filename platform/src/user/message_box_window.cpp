#include "message_box_window.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace platform {
namespace user {

namespace {

constexpr wchar_t kClassName[] = L"HarluneMessageBox";
constexpr int kMargin = 16;
constexpr int kIconSide = 32;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 28;
constexpr int kButtonGap = 8;
constexpr int kMaxTextWidth = 480;

struct ButtonSpec {
  int id;
  const wchar_t* label;
};

// The buttons of each type, in order, as Windows labels them.
const std::vector<ButtonSpec>& ButtonsOf(UINT type) {
  static const std::vector<ButtonSpec> rows[7] = {
      {{IDOK, L"OK"}},
      {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}},
      {{IDABORT, L"Abort"}, {IDRETRY, L"Retry"}, {IDIGNORE, L"Ignore"}},
      {{IDYES, L"Yes"}, {IDNO, L"No"}, {IDCANCEL, L"Cancel"}},
      {{IDYES, L"Yes"}, {IDNO, L"No"}},
      {{IDRETRY, L"Retry"}, {IDCANCEL, L"Cancel"}},
      {{IDCANCEL, L"Cancel"}, {IDTRYAGAIN, L"Try Again"}, {IDCONTINUE, L"Continue"}},
  };
  return rows[type & MB_TYPEMASK];
}

LPCWSTR IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return nullptr;
  }
}

struct Box {
  const MessageBoxCall* call = nullptr;
  std::vector<ButtonSpec> buttons;
  std::vector<RECT> buttonRects;
  RECT textRect{};
  HICON icon = nullptr;
  HFONT font = nullptr;
  int focused = 0;
  int answer = 0;
  bool done = false;
};

// The answer of Escape and of closing the box: Cancel where there is one, OK in a box that has
// only OK; otherwise the box stays.
int CancelAnswer(const Box& box) {
  for (const ButtonSpec& b : box.buttons) if (b.id == IDCANCEL) return IDCANCEL;
  return box.buttons.size() == 1 ? box.buttons[0].id : 0;
}

void Finish(HWND hwnd, Box& box, int id) {
  if (id == 0 || box.done) return;
  box.answer = id;
  box.done = true;
  DestroyWindow(hwnd);
}

void Paint(HWND hwnd, Box& box) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client;
  GetClientRect(hwnd, &client);
  HBRUSH face = CreateSolidBrush(RGB(0xf3, 0xf4, 0xf6));
  FillRect(dc, &client, face);
  DeleteObject(face);
  RECT band{0, box.buttonRects.empty() ? client.bottom : box.buttonRects[0].top - kMargin / 2, client.right,
            client.bottom};
  HBRUSH footer = CreateSolidBrush(RGB(0xe4, 0xe7, 0xeb));
  FillRect(dc, &band, footer);
  DeleteObject(footer);
  HGDIOBJ oldFont = SelectObject(dc, box.font);
  SetBkMode(dc, TRANSPARENT);
  if (box.icon) DrawIconEx(dc, kMargin, kMargin, box.icon, kIconSide, kIconSide, 0, nullptr, DI_NORMAL);
  SetTextColor(dc, RGB(0x1f, 0x23, 0x29));
  RECT text = box.textRect;
  DrawTextW(dc, box.call->text.c_str(), -1, &text, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  for (size_t i = 0; i < box.buttons.size(); ++i) {
    RECT r = box.buttonRects[i];
    const bool focused = static_cast<int>(i) == box.focused;
    HBRUSH fill = CreateSolidBrush(focused ? RGB(0xdb, 0xe8, 0xfb) : RGB(0xfd, 0xfd, 0xfd));
    HPEN edge = CreatePen(PS_SOLID, 1, focused ? RGB(0x1c, 0x6c, 0xc4) : RGB(0x9a, 0xa3, 0xb0));
    HGDIOBJ oldBrush = SelectObject(dc, fill);
    HGDIOBJ oldPen = SelectObject(dc, edge);
    RoundRect(dc, r.left, r.top, r.right, r.bottom, 6, 6);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(fill);
    DeleteObject(edge);
    DrawTextW(dc, box.buttons[i].label, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Box* box = reinterpret_cast<Box*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  if (!box) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd, *box);
      return 0;
    case WM_LBUTTONUP: {
      POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      for (size_t i = 0; i < box->buttonRects.size(); ++i) {
        if (PtInRect(&box->buttonRects[i], pt)) Finish(hwnd, *box, box->buttons[i].id);
      }
      return 0;
    }
    case WM_KEYDOWN: {
      const int count = static_cast<int>(box->buttons.size());
      if (wParam == VK_RETURN || wParam == VK_SPACE) {
        Finish(hwnd, *box, box->buttons[static_cast<size_t>(box->focused)].id);
      } else if (wParam == VK_ESCAPE) {
        Finish(hwnd, *box, CancelAnswer(*box));
      } else if (wParam == VK_TAB || wParam == VK_RIGHT || wParam == VK_LEFT) {
        const bool back = wParam == VK_LEFT || (wParam == VK_TAB && (GetKeyState(VK_SHIFT) & 0x8000));
        box->focused = (box->focused + (back ? count - 1 : 1)) % count;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    }
    case WM_CLOSE:
      Finish(hwnd, *box, CancelAnswer(*box));
      return 0;
    case WM_DESTROY:
      box->done = true;
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

bool RegisterBoxClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = BoxProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

// Places the text, icon and buttons and returns the client size the box needs.
SIZE Arrange(Box& box, int screenWidth) {
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, box.font);
  const int textLeft = kMargin + (box.icon ? kIconSide + 12 : 0);
  const int limit = std::max(160, std::min(kMaxTextWidth, screenWidth * 5 / 8 - textLeft - kMargin));
  RECT text{textLeft, kMargin, textLeft + limit, kMargin};
  DrawTextW(screen, box.call->text.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  // A short text stands level with the middle of the icon.
  if (box.icon && text.bottom - text.top < kIconSide) {
    const int shift = (kIconSide - (text.bottom - text.top)) / 2;
    text.top += shift;
    text.bottom += shift;
  }
  box.textRect = text;
  const int count = static_cast<int>(box.buttons.size());
  const int buttonsWidth = count * kButtonWidth + (count - 1) * kButtonGap;
  const int width = std::max<int>(text.right + kMargin, buttonsWidth + 2 * kMargin);
  const int contentBottom = std::max<int>(text.bottom, box.icon ? kMargin + kIconSide : 0);
  const int buttonsTop = contentBottom + kMargin + kMargin / 2;
  box.buttonRects.clear();
  for (int i = 0; i < count; ++i) {
    const int left = width - kMargin - buttonsWidth + i * (kButtonWidth + kButtonGap);
    box.buttonRects.push_back(RECT{left, buttonsTop, left + kButtonWidth, buttonsTop + kButtonHeight});
  }
  return SIZE{width, buttonsTop + kButtonHeight + kMargin / 2 + 4};
}

}  // namespace

int RunMessageBoxWindow(const MessageBoxCall& call) {
  if (!RegisterBoxClass()) return 0;
  Box box;
  box.call = &call;
  box.buttons = ButtonsOf(call.type);
  const int defaultIndex = static_cast<int>((call.type & MB_DEFMASK) >> 8);
  box.focused = defaultIndex < static_cast<int>(box.buttons.size()) ? defaultIndex : 0;
  if (LPCWSTR iconName = IconOf(call.type)) box.icon = LoadIconW(nullptr, iconName);
  box.font = CreateFontW(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                         L"MS Shell Dlg");
  RECT work{0, 0, 1024, 768};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const SIZE client = Arrange(box, work.right - work.left);
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  RECT frame{0, 0, client.cx, client.cy};
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  // Centred on the owner, or on the work area without one.
  RECT around = work;
  if (call.owner && IsWindow(call.owner)) GetWindowRect(call.owner, &around);
  int x = around.left + ((around.right - around.left) - w) / 2;
  int y = around.top + ((around.bottom - around.top) - h) / 2;
  x = std::max<int>(work.left, std::min<int>(x, work.right - w));
  y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
  HWND owner = call.owner && IsWindow(call.owner) ? call.owner : nullptr;
  HWND hwnd = CreateWindowExW(WS_EX_DLGMODALFRAME | ((call.type & MB_TOPMOST) ? WS_EX_TOPMOST : 0), kClassName,
                              call.caption.c_str(), style, x, y, w, h, owner, nullptr, GetModuleHandleW(nullptr), &box);
  if (!hwnd) {
    DeleteObject(box.font);
    return 0;
  }
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd);
  SetFocus(hwnd);
  MSG msg;
  bool quit = false;
  int quitCode = 0;
  while (!box.done) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // The program is ending: the box ends unanswered and the quit goes on to the outer loop.
      quit = got == 0;
      quitCode = static_cast<int>(msg.wParam);
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  if (IsWindow(hwnd)) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }
  if (owner) SetActiveWindow(owner);
  DeleteObject(box.font);
  if (quit) PostQuitMessage(quitCode);
  return box.answer;
}

}  // namespace user
}  // namespace platform
