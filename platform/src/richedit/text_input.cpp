// Keyboard and mouse editing.
#include <windows.h>

#include "text_engine.h"
#include "text_services.h"
#include "text_units.h"

namespace platform_richedit {

namespace {

// The high bit says the key is down; the low one is its toggle state.
bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// Coordinates are signed: with the mouse captured it can be left of or above the window, and
// 0xFFFF must read as -1.
int SignedLow(LPARAM l) { return static_cast<short>(LOWORD(static_cast<DWORD>(l))); }
int SignedHigh(LPARAM l) { return static_cast<short>(HIWORD(static_cast<DWORD>(l))); }

}  // namespace

void TextServices::MoveCaret(size_t pos, bool extend) {
    Select(extend ? anchor_ : pos, pos);
}

// True means the key was used up, even where it changed nothing. The lock is held to the end, as
// the cases go on reading layout_.
bool TextServices::OnKeyDown(WPARAM key) {
    const bool ctrl = KeyDown(VK_CONTROL);
    const bool shift = KeyDown(VK_SHIFT);
    const bool multi = Has(TXTBIT_MULTILINE);
    platform_gdi::TextLock lock;
    EnsureLayout();
    if (!layout_.built()) return false;
    const int keptX = targetX_;
    switch (key) {
        case VK_LEFT:
        case VK_RIGHT: {
            const int dir = key == VK_LEFT ? -1 : 1;
            // A plain arrow drops the selection at its start or end and goes no further.
            if (HasSelection() && !shift && !ctrl) {
                MoveCaret(dir < 0 ? SelMin() : SelMax(), false);
            } else {
                MoveCaret(ctrl ? layout_.WordStep(caret_, dir) : layout_.MoveVisually(caret_, dir), shift);
            }
            return true;
        }
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT: {
            // A single line swallows Up and Down but hands the page keys back.
            if (!multi) return key == VK_UP || key == VK_DOWN;
            const int dir = (key == VK_UP || key == VK_PRIOR) ? -1 : 1;
            // The x that a run of vertical moves aims for, so that a short line in between doesn't
            // pull the caret inwards for good. Below zero none is kept and the caret's own x is
            // taken.
            const int x = keptX >= 0 ? keptX : layout_.CaretRect(caret_).left;
            int steps = 1;
            if (key == VK_PRIOR || key == VK_NEXT) {
                const RECT view = ViewRect();
                // A page is the whole lines that fit: a view of 100 at 18 a line gives 5.
                steps = (view.bottom - view.top) / (layout_.lineHeight() > 0 ? layout_.lineHeight() : 1);
                if (steps < 1) steps = 1;
            }
            size_t pos = caret_;
            for (int i = 0; i < steps; ++i) {
                size_t next = layout_.LineStep(pos, dir, x);
                // LineStep returns the same offset when there is no line further on.
                if (next == pos) break;
                pos = next;
            }
            MoveCaret(pos, shift);
            targetX_ = x;
            return true;
        }
        case VK_HOME:
            MoveCaret(ctrl ? 0 : layout_.LineStart(caret_), shift);
            return true;
        case VK_END:
            MoveCaret(ctrl ? text_.size() : layout_.LineEnd(caret_), shift);
            return true;
        case VK_DELETE:
            // The key counts as used even if nothing was cut.
            if (shift) return Cut() || true;
            if (HasSelection()) {
                Replace(SelMin(), SelMax(), std::u16string(), Source::Edit);
            } else if (caret_ < text_.size()) {
                const size_t to = ctrl ? layout_.WordStep(caret_, 1) : layout_.MoveLogically(caret_, 1);
                // At least one unit goes, even if the layout finds no step forward.
                Replace(caret_, to > caret_ ? to : caret_ + 1, std::u16string(), Source::Edit);
            }
            return true;
        case VK_INSERT:
            if (ctrl) Copy();
            else if (shift) Paste();
            return true;
        case VK_TAB:
            // Ctrl+Tab makes no character message: the key itself types the tab.
            if (!ctrl) return false;
            Replace(SelMin(), SelMax(), std::u16string(1, u'\t'), Source::Typing);
            return true;
        default:
            break;
    }
    // AltGr reports as Ctrl+Alt and types characters on many keyboards, so Ctrl with Alt is no
    // shortcut.
    if (ctrl && !KeyDown(VK_MENU)) {
        switch (key) {
            case 'A':
                Select(0, text_.size());
                return true;
            case 'C':
                Copy();
                return true;
            case 'X':
                Cut();
                return true;
            case 'V':
                Paste();
                return true;
            case 'Z':
                Undo(false);
                return true;
            case 'Y':
                Undo(true);
                return true;
            default:
                break;
        }
    }
    return false;
}

bool TextServices::OnChar(WPARAM ch) {
    char32_t c = static_cast<char32_t>(ch);
    if (c == 8) {  // Backspace: the character before the caret, or the selection
        if (HasSelection()) return Replace(SelMin(), SelMax(), std::u16string(), Source::Edit) || true;
        if (caret_ == 0) return true;
        size_t from = caret_ - 1;
        // A surrogate pair goes as one. Backspace takes a single code point, where Delete takes
        // all up to the next cursor position.
        if (from > 0 && IsLowSurrogate(text_[from]) && IsHighSurrogate(text_[from - 1])) --from;
        Replace(from, caret_, std::u16string(), Source::Edit);
        return true;
    }
    if (c == 0x7F) {  // Ctrl+Backspace: back to the start of the word
        if (HasSelection()) return Replace(SelMin(), SelMax(), std::u16string(), Source::Edit) || true;
        size_t from = 0;
        {
            // The lock covers only the layout query and is let go before Replace.
            platform_gdi::TextLock lock;
            EnsureLayout();
            if (layout_.built()) from = layout_.WordStep(caret_, -1);
        }
        if (from < caret_) Replace(from, caret_, std::u16string(), Source::Edit);
        return true;
    }
    if (c == '\r' || c == '\n') {
        // Handed back, so that whoever sent it may act on Enter.
        if (!Has(TXTBIT_MULTILINE)) return false;
        Replace(SelMin(), SelMax(), std::u16string(1, u'\r'), Source::Typing);
        return true;
    }
    if (c < 0x20 && c != '\t') return false;  // Ctrl+letter: handled as keys
    std::u16string insert;
    if (c >= 0xD800 && c <= 0xDBFF) {
        // A character above 0xFFFF comes as two messages: 0xD83D waits here until 0xDE00 completes
        // it.
        pendingHigh_ = static_cast<char16_t>(c);
        return true;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) {
        if (pendingHigh_ == 0) return true;  // half a character: nothing to insert
        insert.push_back(pendingHigh_);
        insert.push_back(static_cast<char16_t>(c));
    } else if (c > 0x10FFFF) {
        return true;
    } else {
        wchar_t wide = static_cast<wchar_t>(c);
        insert = WideToUnits(&wide, 1);
    }
    // Also drops a waiting high half when an ordinary character came instead of the low one.
    pendingHigh_ = 0;
    Replace(SelMin(), SelMax(), insert, Source::Typing);
    return true;
}

bool TextServices::OnMouse(UINT msg, WPARAM wparam, LPARAM lparam) {
    const int x = SignedLow(lparam), y = SignedHigh(lparam);
    switch (msg) {
        case WM_LBUTTONDOWN: {
            if (!focused_) host_->TxSetFocus();
            const size_t pos = HitClient(x, y);
            MoveCaret(pos, (wparam & MK_SHIFT) != 0);
            targetX_ = -1;
            mouseDown_ = true;
            // With the capture the drag goes on, and the button-up arrives, outside the window.
            host_->TxSetCapture(TRUE);
            return true;
        }
        case WM_MOUSEMOVE:
            // mouseDown_ says that the press began here; the button flag, that it still lasts.
            if (!mouseDown_ || !(wparam & MK_LBUTTON)) return false;
            MoveCaret(HitClient(x, y), true);
            return true;
        case WM_LBUTTONUP:
            if (!mouseDown_) return false;
            mouseDown_ = false;
            host_->TxSetCapture(FALSE);
            return true;
        case WM_LBUTTONDBLCLK: {
            const size_t pos = HitClient(x, y);
            // A word selection would show where the words of a password begin and end.
            if (Has(TXTBIT_USEPASSWORD)) {
                Select(0, text_.size());
                return true;
            }
            // Without a layout this stays an empty selection at the point hit.
            size_t start = pos, end = pos;
            {
                platform_gdi::TextLock lock;
                EnsureLayout();
                if (layout_.built()) layout_.WordAt(pos, &start, &end);
            }
            Select(start, end);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace platform_richedit
