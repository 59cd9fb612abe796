/*
 * Shows a message box as a window of its own and blocks until it is answered, giving back the
 * chosen button's id, or 0 when the window could not be made or ended unanswered.
 * RunMessageBoxWindow fills one Box on its stack, lets Arrange measure and place the parts, then
 * creates the window with a pointer to that Box and pumps messages. BoxProc reaches the Box
 * through the window's user data, paints from it and turns clicks and keys into Finish, whose done
 * flag ends the loop. Fonts, icon and buttons must be set before Arrange, which measures with
 * them.
 */
#include "message_box_window.h"

#include <windows.h>

#include <platform/user_backend.h>

#include <algorithm>
#include <string>
#include <vector>

namespace platform {
namespace user {

namespace {

constexpr wchar_t kClassName[] = L"HarluneMessageBox";
constexpr int kMargin = 16;
constexpr int kIconSide = 32;
constexpr int kButtonWidth = 88;
// Room on either side of a label; kButtonWidth is the least width, so a 40 pixel label gets 88 and
// a 90 pixel one 118.
constexpr int kButtonPadding = 14;
constexpr int kButtonHeight = 28;
constexpr int kButtonGap = 8;
constexpr int kMaxTextWidth = 480;
// Also the side of the square close button and the room the title reserves for it.
constexpr int kTitleHeight = 32;

// The buttons of each type, in order.
const std::vector<int>& ButtonsOf(UINT type) {
  static const std::vector<int> rows[7] = {
      {IDOK},
      {IDOK, IDCANCEL},
      {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL},
      {IDYES, IDNO},
      {IDRETRY, IDCANCEL},
      {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
  };
  // The index is not checked here: the mask lets through values up to 15, and MessageBoxW turns
  // away types above MB_CANCELTRYCONTINUE (6) before the box is run.
  return rows[type & MB_TYPEMASK];
}

// Null means no icon, and Arrange then leaves no room for one.
LPCWSTR IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return nullptr;
  }
}

// The rectangle is in client coordinates once Arrange is done; during its first pass it holds just
// the size.
struct Button {
  int id;
  std::wstring label;
  RECT rect;
};

// State shared by the layout, the painting and the window procedure for one box. It lives on
// RunMessageBoxWindow's stack and borrows the call, so the window must be gone or cut off from it
// before that function returns.
struct Box {
  const MessageBoxCall* call = nullptr;
  std::vector<Button> buttons;
  RECT textRect{};
  RECT iconRect{};
  // The title bar the box draws itself where no window manager gives it one; empty otherwise.
  RECT titleRect{};
  // Empty when the window manager draws the frame, so no click can land in it.
  RECT closeRect{};
  HICON icon = nullptr;
  HFONT font = nullptr;
  HFONT titleFont = nullptr;
  // Right-to-left reading: the whole box mirrored, as the system mirrors it.
  bool rtl = false;
  bool textRight = false;
  // An index into buttons, not a button id.
  int focused = 0;
  int answer = 0;
  // Ends the message loop; WM_DESTROY sets it too, in which case answer may still be 0.
  bool done = false;
};

// The answer of Escape and of closing the box: Cancel where there is one, OK in a box that has
// only OK; otherwise the box stays (and its close button is greyed).
int CancelAnswer(const Box& box) {
  for (const Button& b : box.buttons) if (b.id == IDCANCEL) return IDCANCEL;
  return box.buttons.size() == 1 ? box.buttons[0].id : 0;
}

// Used for measuring as well as drawing, so both wrap the text alike. A right-to-left box has
// textRight set too, so its reading order is not lost here.
UINT ReadingFormat(const Box& box) { return box.textRight ? DT_RIGHT | (box.rtl ? DT_RTLREADING : 0) : 0; }

// Records the first answer and closes the window. An id of 0 means the action has no answer and
// leaves the box open. The fields are set before DestroyWindow because that call sends WM_DESTROY
// before it returns.
void Finish(HWND hwnd, Box& box, int id) {
  if (id == 0 || box.done) return;
  box.answer = id;
  box.done = true;
  DestroyWindow(hwnd);
}

void FillBand(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

void PaintTitle(HDC dc, const Box& box, const RECT& client) {
  FillBand(dc, box.titleRect, RGB(0xff, 0xff, 0xff));
  RECT caption = box.titleRect;
  caption.left += kMargin;
  caption.right -= kMargin;
  // The close button stands on the left in a mirrored box, so the caption gives way on that side
  // instead.
  if (box.rtl) caption.left = box.closeRect.right + 4;
  else caption.right = box.closeRect.left - 4;
  SetTextColor(dc, RGB(0x1f, 0x23, 0x29));
  HGDIOBJ old = SelectObject(dc, box.titleFont);
  DrawTextW(dc, box.call->caption.c_str(), -1, &caption,
            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | (box.rtl ? DT_RIGHT | DT_RTLREADING : 0));
  SelectObject(dc, old);
  // The close button: a cross, greyed where closing would not answer the box.
  const bool enabled = CancelAnswer(box) != 0;
  HPEN pen = CreatePen(PS_SOLID, 2, enabled ? RGB(0x1f, 0x23, 0x29) : RGB(0xb0, 0xb6, 0xbf));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const int cx = (box.closeRect.left + box.closeRect.right) / 2;
  const int cy = (box.closeRect.top + box.closeRect.bottom) / 2;
  // LineTo leaves out its end pixel, so ending at +6 makes the stroke run from -5 to +5 around the
  // centre.
  Line(dc, cx - 5, cy - 5, cx + 6, cy + 6);
  Line(dc, cx + 5, cy - 5, cx - 6, cy + 6);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  HPEN edge = CreatePen(PS_SOLID, 1, RGB(0xd1, 0xd5, 0xdb));
  oldPen = SelectObject(dc, edge);
  Line(dc, 0, box.titleRect.bottom - 1, client.right, box.titleRect.bottom - 1);
  // The box's own border, where no frame surrounds it.
  Line(dc, 0, 0, client.right - 1, 0);
  // Goes on from the top right corner, where the last Line left the current position, and draws
  // the right, bottom and left edges.
  LineTo(dc, client.right - 1, client.bottom - 1);
  LineTo(dc, 0, client.bottom - 1);
  LineTo(dc, 0, 0);
  SelectObject(dc, oldPen);
  DeleteObject(edge);
}

// Paints back to front: background, button band, title, then icon, text and buttons. The whole
// client area is filled, which is why repaints can ask for no erasing.
void Paint(HWND hwnd, Box& box) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client;
  GetClientRect(hwnd, &client);
  FillBand(dc, client, RGB(0xf3, 0xf4, 0xf6));
  // The darker band begins half a margin above the buttons: with buttons at 84 it starts at 76.
  RECT band{0, box.buttons.empty() ? client.bottom : box.buttons[0].rect.top - kMargin / 2, client.right,
            client.bottom};
  FillBand(dc, band, RGB(0xe4, 0xe7, 0xeb));
  SetBkMode(dc, TRANSPARENT);
  if (!IsRectEmpty(&box.titleRect)) PaintTitle(dc, box, client);
  HGDIOBJ oldFont = SelectObject(dc, box.font);
  if (box.icon) DrawIconEx(dc, box.iconRect.left, box.iconRect.top, box.icon, kIconSide, kIconSide, 0, nullptr, DI_NORMAL);
  SetTextColor(dc, RGB(0x1f, 0x23, 0x29));
  RECT text = box.textRect;
  DrawTextW(dc, box.call->text.c_str(), -1, &text, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS | ReadingFormat(box));
  for (size_t i = 0; i < box.buttons.size(); ++i) {
    RECT r = box.buttons[i].rect;
    const bool focused = static_cast<int>(i) == box.focused;
    HBRUSH fill = CreateSolidBrush(focused ? RGB(0xdb, 0xe8, 0xfb) : RGB(0xfd, 0xfd, 0xfd));
    HPEN edge = CreatePen(PS_SOLID, 1, focused ? RGB(0x1c, 0x6c, 0xc4) : RGB(0x9a, 0xa3, 0xb0));
    HGDIOBJ oldBrush = SelectObject(dc, fill);
    HGDIOBJ oldPen = SelectObject(dc, edge);
    RoundRect(dc, r.left, r.top, r.right, r.bottom, 6, 6);
    // The old objects go back in first, since a brush or pen still selected into a device context
    // must not be deleted.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(fill);
    DeleteObject(edge);
    DrawTextW(dc, box.buttons[i].label.c_str(), -1, &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | (box.rtl ? DT_RTLREADING : 0));
  }
  SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

// The focus moves to the next button in reading order, or back: in a mirrored box the next
// button stands to the left.
void MoveFocus(HWND hwnd, Box& box, bool back) {
  const int count = static_cast<int>(box.buttons.size());
  // Stepping back adds count - 1 so the sum stays non-negative: with three buttons, back from 0
  // gives (0 + 2) % 3 = 2.
  box.focused = (box.focused + (back ? count - 1 : 1)) % count;
  InvalidateRect(hwnd, nullptr, FALSE);
}

// Window procedure of the box. The Box pointer arrives with WM_NCCREATE; messages before that, or
// after RunMessageBoxWindow clears it, get the default handling.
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
      // The casts keep the sign, so 0xFFFF reads as -1 and not as 65535.
      POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      for (const Button& b : box->buttons) {
        if (PtInRect(&b.rect, pt)) Finish(hwnd, *box, b.id);
      }
      if (!box->done && PtInRect(&box->closeRect, pt)) Finish(hwnd, *box, CancelAnswer(*box));
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_RETURN || wParam == VK_SPACE) {
        Finish(hwnd, *box, box->buttons[static_cast<size_t>(box->focused)].id);
      } else if (wParam == VK_ESCAPE) {
        Finish(hwnd, *box, CancelAnswer(*box));
      } else if (wParam == VK_TAB) {
        MoveFocus(hwnd, *box, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
      } else if (wParam == VK_RIGHT || wParam == VK_LEFT) {
        // Left goes back in a plain box and forward in a mirrored one: with rtl set, VK_LEFT gives
        // true != true, so back is false.
        MoveFocus(hwnd, *box, (wParam == VK_LEFT) != box->rtl);
      }
      return 0;
    // Not handed to DefWindowProcW, which would destroy the window; a Yes/No box has no cancel
    // answer and stays open.
    case WM_CLOSE:
      Finish(hwnd, *box, CancelAnswer(*box));
      return 0;
    // Also reached when something other than Finish destroys the window; the loop then ends with
    // the answer still 0.
    case WM_DESTROY:
      box->done = true;
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// Registers once per process and remembers the outcome, a failure included; a class that already
// exists counts as success.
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

int TextWidth(HDC dc, HFONT font, const std::wstring& text) {
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  return r.right - r.left;
}

// Turns a rectangle around inside the given width: in 400, 16..48 becomes 352..384. The new left
// is worked out first because it needs the old right.
void Mirror(RECT& r, int width) {
  const LONG left = width - r.right;
  r.right = width - r.left;
  r.left = left;
}

// Places the title bar, text, icon and buttons, left to right, and returns the client size the
// box needs; a mirrored box is then turned around as a whole.
SIZE Arrange(Box& box, int screenWidth, bool ownTitle) {
  HDC screen = GetDC(nullptr);
  const int top = ownTitle ? kTitleHeight : 0;
  const int textLeft = kMargin + (box.icon ? kIconSide + 12 : 0);
  // At most five eighths of the screen, less the margins and icon room, kept between 160 and 480.
  // With no icon on a 600 pixel screen: 375 - 16 - 16 = 343.
  const int limit = std::max(160, std::min(kMaxTextWidth, screenWidth * 5 / 8 - textLeft - kMargin));
  RECT text{textLeft, top + kMargin, textLeft + limit, top + kMargin};
  HGDIOBJ old = SelectObject(screen, box.font);
  // DT_CALCRECT draws nothing; it sets the height and fits the right edge to the wrapped lines, so
  // text.right can end well short of the limit.
  DrawTextW(screen, box.call->text.c_str(), -1, &text,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS | ReadingFormat(box));
  SelectObject(screen, old);
  // Starts one gap below zero because the loop adds a gap after the last button too: three of 88
  // give -8 + 3 * 96 = 280.
  int buttonsWidth = -kButtonGap;
  for (Button& b : box.buttons) {
    const int width = std::max(kButtonWidth, TextWidth(screen, box.font, b.label) + 2 * kButtonPadding);
    b.rect = RECT{0, 0, width, kButtonHeight};
    buttonsWidth += width + kButtonGap;
  }
  // Capped at the text limit, so a long caption does not stretch the box; PaintTitle cuts it with
  // an ellipsis.
  const int captionWidth = ownTitle ? std::min(limit, TextWidth(screen, box.titleFont, box.call->caption)) : 0;
  ReleaseDC(nullptr, screen);
  // A short text stands level with the middle of the icon.
  if (box.icon && text.bottom - text.top < kIconSide) {
    const int shift = (kIconSide - (text.bottom - text.top)) / 2;
    text.top += shift;
    text.bottom += shift;
  }
  // The widest of text, button row and title decides; the title's share counts kTitleHeight for
  // the close button.
  const int width = std::max<int>({text.right + kMargin, buttonsWidth + 2 * kMargin,
                                   ownTitle ? captionWidth + kTitleHeight + 3 * kMargin : 0});
  // A right-aligned text keeps to the right of its room, however narrow its longest line.
  if (box.textRight) text.right = width - kMargin;
  box.textRect = text;
  box.iconRect = box.icon ? RECT{kMargin, top + kMargin, kMargin + kIconSide, top + kMargin + kIconSide} : RECT{};
  const int contentBottom = std::max<int>(text.bottom, box.icon ? box.iconRect.bottom : 0);
  const int buttonsTop = contentBottom + kMargin + kMargin / 2;
  // The button row ends at the right margin. b.rect.right still holds the bare width from the
  // first pass.
  int left = width - kMargin - buttonsWidth;
  for (Button& b : box.buttons) {
    const int w = b.rect.right;
    b.rect = RECT{left, buttonsTop, left + w, buttonsTop + kButtonHeight};
    left += w + kButtonGap;
  }
  box.titleRect = ownTitle ? RECT{0, 0, width, kTitleHeight} : RECT{};
  box.closeRect = ownTitle ? RECT{width - kTitleHeight - 4, 0, width - 4, kTitleHeight} : RECT{};
  if (box.rtl) {
    // Mirroring an absent part leaves it empty, as both its edges become the width, so the
    // IsRectEmpty test in Paint still holds.
    for (RECT* r : {&box.textRect, &box.iconRect, &box.titleRect, &box.closeRect}) Mirror(*r, width);
    for (Button& b : box.buttons) Mirror(b.rect, width);
  }
  return SIZE{width, buttonsTop + kButtonHeight + kMargin / 2 + 4};
}

}  // namespace

// Returns the pressed button's id, or 0 for no answer, which MessageBoxW reports as a failure.
// Other windows of the thread go on getting their messages while it waits.
int RunMessageBoxWindow(const MessageBoxCall& call) {
  if (!RegisterBoxClass()) return 0;
  Box box;
  box.call = &call;
  HWND owner = call.owner && IsWindow(call.owner) ? call.owner : nullptr;
  // Mirrored when asked to read right to left, or when the owner is laid out right to left.
  box.rtl = (call.type & MB_RTLREADING) != 0 ||
            (owner && (static_cast<DWORD>(GetWindowLongW(owner, GWL_EXSTYLE)) & WS_EX_LAYOUTRTL) != 0);
  box.textRight = box.rtl || (call.type & MB_RIGHT) != 0;
  const LANGID language = GetUserDefaultUILanguage();
  for (int id : ButtonsOf(call.type)) box.buttons.push_back(Button{id, messageBoxButtonLabel(id, language), RECT{}});
  // The mask leaves the default button's index in bits 8 and up: 0x100 gives 1. An index past the
  // last button, such as 2 in an OK/Cancel box, falls back to the first.
  const int defaultIndex = static_cast<int>((call.type & MB_DEFMASK) >> 8);
  box.focused = defaultIndex < static_cast<int>(box.buttons.size()) ? defaultIndex : 0;
  if (LPCWSTR iconName = IconOf(call.type)) box.icon = LoadIconW(nullptr, iconName);
  box.font = CreateFontW(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                         L"MS Shell Dlg");
  box.titleFont = CreateFontW(-14, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                              L"MS Shell Dlg");
  // Stands in for the work area if the query fails, since its result is not checked.
  RECT work{0, 0, 1024, 768};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  DisplayBackend* display = displayBackend();
  // Without a display, too, the box draws its own title.
  const bool ownTitle = !(display && display->framesWindows());
  const SIZE client = Arrange(box, work.right - work.left, ownTitle);
  const DWORD style = ownTitle ? WS_POPUP : WS_POPUP | WS_CAPTION | WS_SYSMENU;
  RECT frame{0, 0, client.cx, client.cy};
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  // Centred on the owner, or on the work area without one.
  RECT around = work;
  if (call.owner && IsWindow(call.owner)) GetWindowRect(call.owner, &around);
  int x = around.left + ((around.right - around.left) - w) / 2;
  int y = around.top + ((around.bottom - around.top) - h) / 2;
  // The lower bound is applied last, so a box larger than the work area keeps its top left corner
  // in view: 1100 wide in 0..1024 gives min -76, then 0.
  x = std::max<int>(work.left, std::min<int>(x, work.right - w));
  y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
  HWND hwnd = CreateWindowExW(WS_EX_DLGMODALFRAME | ((call.type & MB_TOPMOST) ? WS_EX_TOPMOST : 0), kClassName,
                              call.caption.c_str(), style, x, y, w, h, owner, nullptr, GetModuleHandleW(nullptr), &box);
  if (!hwnd) {
    DeleteObject(box.font);
    DeleteObject(box.titleFont);
    return 0;
  }
  // Remembered so that an owner already disabled before the box stays disabled after it.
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
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop, but just the first
    // is passed on as a quit.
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
  // Still there when the loop ended without an answer. The pointer is cleared first, so the
  // messages sent during destruction do not reach the Box.
  if (IsWindow(hwnd)) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }
  if (owner) SetActiveWindow(owner);
  // Freed after the window is gone, as Paint draws with them. The icon is a shared one from
  // LoadIconW and is not destroyed.
  DeleteObject(box.font);
  DeleteObject(box.titleFont);
  // The loop took WM_QUIT off the queue, so it is posted again with its exit code.
  if (quit) PostQuitMessage(quitCode);
  return box.answer;
}

}  // namespace user
}  // namespace platform
