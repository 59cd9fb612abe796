// The messages the text services answer. Unknown messages answer S_FALSE: the host handles
// them itself.
#include <windows.h>

#include <cstring>

#include "text_engine.h"
#include "text_services.h"
#include "text_units.h"

namespace platform_richedit {

namespace {

// Each half saturates at 0xFFFF, so a position of 70000 is reported as 65535 instead of wrapping
// to 4464. The pass through DWORD keeps an upper half of 0x8000 or more from sign-extending when
// LRESULT is 64 bits wide.
LRESULT PackSel(size_t a, size_t b) {
    const WORD lo = a > 0xFFFF ? 0xFFFF : static_cast<WORD>(a);
    const WORD hi = b > 0xFFFF ? 0xFFFF : static_cast<WORD>(b);
    return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(lo, hi)));
}

}  // namespace

// Each case fills result or hr and breaks to the shared tail, so a case that leaves early on a
// null pointer answers S_OK with 0. S_FALSE is set where a handler declines the message or no case
// matches. The cases that take the text lock do so in their own block, which releases it before
// the notifications go out.
HRESULT TextServices::TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) {
    LRESULT result = 0;
    HRESULT hr = S_OK;
    switch (msg) {
        case WM_SETTEXT: {
            const wchar_t* text = reinterpret_cast<const wchar_t*>(lparam);
            // A null pointer sets empty text.
            SetAllText(text ? WideToUnits(text, wcslen(text)) : std::u16string());
            result = 1;
            break;
        }
        case WM_GETTEXT: {
            wchar_t* buffer = reinterpret_cast<wchar_t*>(lparam);
            // A size of zero has to leave here, because wparam is unsigned and wparam - 1 below
            // would wrap to a huge count.
            if (buffer == nullptr || wparam == 0) break;
            std::wstring wide = WideText(0, text_.size(), Has(TXTBIT_MULTILINE));
            // wparam counts the terminator too: with room for 5 and a text of 9, four characters
            // are copied, buffer[4] becomes 0 and the answer is 4.
            const size_t n = wide.size() < wparam - 1 ? wide.size() : wparam - 1;
            std::memcpy(buffer, wide.data(), n * sizeof(wchar_t));
            buffer[n] = 0;
            result = static_cast<LRESULT>(n);
            break;
        }
        case WM_GETTEXTLENGTH:
            // Converts the text with the same flag as WM_GETTEXT, so the length agrees with what
            // that message copies. The terminator is not counted, so a caller adds one for its
            // buffer.
            result = static_cast<LRESULT>(WideText(0, text_.size(), Has(TXTBIT_MULTILINE)).size());
            break;
        case EM_GETSEL:
            // The pointers receive the positions without the 16-bit cap of the packed result, so a
            // caller with a text longer than 65535 has to read them here. Either pointer may be
            // null.
            if (wparam) *reinterpret_cast<DWORD*>(wparam) = static_cast<DWORD>(SelMin());
            if (lparam) *reinterpret_cast<DWORD*>(lparam) = static_cast<DWORD>(SelMax());
            result = PackSel(SelMin(), SelMax());
            break;
        case EM_SETSEL: {
            targetX_ = -1;  // a new place: up and down start from its own column
            // The cast through int reads a 32-bit -1 as negative even when it arrives
            // zero-extended in a 64-bit parameter.
            const long start = static_cast<long>(static_cast<int>(wparam));
            const long end = static_cast<long>(static_cast<int>(lparam));
            if (start < 0) {
                Select(caret_, caret_);  // -1: no selection, the caret stays
            } else {
                // A negative end stands for the end of the text, so 0 and -1 select everything.
                Select(static_cast<size_t>(start), end < 0 ? text_.size() : static_cast<size_t>(end));
            }
            break;
        }
        case EM_EXGETSEL: {
            CHARRANGE* range = reinterpret_cast<CHARRANGE*>(lparam);
            if (range) {
                range->cpMin = static_cast<LONG>(SelMin());
                range->cpMax = static_cast<LONG>(SelMax());
            }
            break;
        }
        case EM_EXSETSEL: {
            // The remembered column is dropped even when the range pointer is null.
            targetX_ = -1;
            const CHARRANGE* range = reinterpret_cast<const CHARRANGE*>(lparam);
            if (range) {
                // The same rules as EM_SETSEL: a negative cpMin collapses the selection to the
                // caret whatever cpMax holds, and a negative cpMax reaches to the end of the text.
                if (range->cpMin < 0) Select(caret_, caret_);
                else Select(static_cast<size_t>(range->cpMin), range->cpMax < 0 ? text_.size() : static_cast<size_t>(range->cpMax));
            }
            // Read after Select, so the answer is the end of the selection as it now stands, not
            // the end that was asked for.
            result = static_cast<LRESULT>(SelMax());
            break;
        }
        case EM_GETSELTEXT: {
            wchar_t* buffer = reinterpret_cast<wchar_t*>(lparam);
            std::wstring wide = WideText(SelMin(), SelMax(), false);
            // With a null buffer nothing is copied, but the length is still answered, without the
            // terminator.
            if (buffer) {
                std::memcpy(buffer, wide.data(), wide.size() * sizeof(wchar_t));
                buffer[wide.size()] = 0;
            }
            result = static_cast<LRESULT>(wide.size());
            break;
        }
        case EM_REPLACESEL: {
            const wchar_t* text = reinterpret_cast<const wchar_t*>(lparam);
            // Null text replaces the selection with nothing, which deletes it. A nonzero wparam
            // marks the change as an edit, as WM_CLEAR does, and zero marks it as the program's
            // own.
            Replace(SelMin(), SelMax(), text ? WideToUnits(text, wcslen(text)) : std::u16string(),
                    wparam ? Source::Edit : Source::Program);
            break;
        }
        case EM_LIMITTEXT:
            // Zero asks for the default limit, which is 65535 here but 32767 for EM_EXLIMITTEXT.
            // That message also carries its limit in lparam, not wparam.
            maxLength_ = wparam ? static_cast<DWORD>(wparam) : 0xFFFFu;
            break;
        case EM_EXLIMITTEXT:
            maxLength_ = lparam ? static_cast<DWORD>(lparam) : 32767u;
            break;
        case EM_GETLIMITTEXT:
            result = static_cast<LRESULT>(maxLength_);
            break;
        case EM_SETPASSWORDCHAR:
            // The character and the property bit change together: zero clears both and shows the
            // text itself again. The displayed glyphs differ afterwards, so the layout has to be
            // made anew.
            passwordChar_ = static_cast<char16_t>(wparam);
            if (wparam) propertyBits_ |= TXTBIT_USEPASSWORD;
            else propertyBits_ &= ~static_cast<DWORD>(TXTBIT_USEPASSWORD);
            layoutDirty_ = true;
            Changed();
            result = 1;
            break;
        case EM_GETPASSWORDCHAR:
            // The bit decides, not the character: ReadHostState stores the host's password
            // character even while the property is off.
            result = Has(TXTBIT_USEPASSWORD) ? passwordChar_ : 0;
            break;
        case EM_SETREADONLY:
            if (wparam) propertyBits_ |= TXTBIT_READONLY;
            else propertyBits_ &= ~static_cast<DWORD>(TXTBIT_READONLY);
            result = 1;
            break;
        case EM_GETMODIFY:
            result = modified_ ? 1 : 0;
            break;
        case EM_SETMODIFY:
            modified_ = wparam != 0;
            break;
        case EM_CANUNDO:
            // A read-only field reports nothing to undo, but its history is kept, so clearing the
            // flag offers the same steps again.
            result = undo_.CanUndo() && !Has(TXTBIT_READONLY) ? 1 : 0;
            break;
        case EM_CANREDO:
            result = undo_.CanRedo() && !Has(TXTBIT_READONLY) ? 1 : 0;
            break;
        case WM_UNDO:
        case EM_UNDO:
            // The argument picks the direction: false undoes, true redoes.
            result = Undo(false) ? 1 : 0;
            break;
        case EM_REDO:
            result = Undo(true) ? 1 : 0;
            break;
        case EM_EMPTYUNDOBUFFER:
            undo_.Clear();
            break;
        case WM_COPY:
            result = Copy() ? 1 : 0;
            break;
        case WM_CUT:
            result = Cut() ? 1 : 0;
            break;
        case WM_PASTE:
            result = Paste() ? 1 : 0;
            break;
        case WM_CLEAR:
            // Without a selection nothing is replaced, so no empty edit is made.
            if (HasSelection()) Replace(SelMin(), SelMax(), std::u16string(), Source::Edit);
            break;
        case EM_CANPASTE:
            result = !Has(TXTBIT_READONLY) &&
                             (IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_TEXT))
                         ? 1
                         : 0;
            break;
        case EM_SETEVENTMASK:
            // The old mask is the answer, so it has to be read before the new one overwrites it.
            result = static_cast<LRESULT>(eventMask_);
            eventMask_ = static_cast<DWORD>(lparam);
            break;
        case EM_GETEVENTMASK:
            result = static_cast<LRESULT>(eventMask_);
            break;
        case EM_SETLANGOPTIONS:
            langOptions_ = static_cast<DWORD>(lparam);
            result = 1;
            break;
        case EM_GETLANGOPTIONS:
            result = static_cast<LRESULT>(langOptions_);
            break;
        case EM_SETCHARFORMAT: {
            const CHARFORMATW* format = reinterpret_cast<const CHARFORMATW*>(lparam);
            // Both structure sizes are accepted because the fields read below lie in the part the
            // two share. Any other size changes nothing and answers 0.
            if (format == nullptr ||
                (format->cbSize != sizeof(CHARFORMATW) && format->cbSize != sizeof(CHARFORMAT2W))) {
                break;
            }
            // One format for all of the text: the fields the mask names change.
            const DWORD mask = format->dwMask;
            const DWORD effects = CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT;
            // Bits outside the mask keep their value: with bold and italic set, a mask of CFM_BOLD
            // and no effects leaves italic alone. This works because the CFM_ and CFE_ constants
            // of these four effects have equal values.
            charFormat_.dwEffects = (charFormat_.dwEffects & ~(mask & effects)) | (format->dwEffects & mask & effects);
            if (mask & CFM_COLOR) {
                charFormat_.crTextColor = format->crTextColor;
                // Automatic color belongs to the color field and shares its mask bit, so it is
                // merged here and left out of the effects above. A plain color therefore switches
                // automatic color off.
                charFormat_.dwEffects = (charFormat_.dwEffects & ~CFE_AUTOCOLOR) | (format->dwEffects & CFE_AUTOCOLOR);
            }
            if (mask & CFM_SIZE) charFormat_.yHeight = format->yHeight;
            if (mask & CFM_OFFSET) charFormat_.yOffset = format->yOffset;
            if (mask & CFM_CHARSET) charFormat_.bCharSet = format->bCharSet;
            if (mask & CFM_FACE) {
                std::memcpy(charFormat_.szFaceName, format->szFaceName, sizeof(charFormat_.szFaceName));
                charFormat_.bPitchAndFamily = format->bPitchAndFamily;
            }
            charFormat_.dwMask |= mask;
            // When no font can be made, the previous one stays in use and the answer remains 0,
            // with no new layout.
            if (!RebuildFont()) break;
            layoutDirty_ = true;
            Changed();
            result = 1;
            break;
        }
        case EM_GETCHARFORMAT: {
            CHARFORMATW* format = reinterpret_cast<CHARFORMATW*>(lparam);
            if (format == nullptr) break;
            // The caller's cbSize tells how much room its structure has, so it is read before the
            // copy overwrites it.
            if (format->cbSize == sizeof(CHARFORMAT2W)) {
                std::memcpy(format, &charFormat_, sizeof(CHARFORMAT2W));
            } else if (format->cbSize == sizeof(CHARFORMATW)) {
                std::memcpy(format, &charFormat_, sizeof(CHARFORMATW));
                // The copy brought in the stored cbSize, which is that of the larger structure, so
                // the caller's own size is put back.
                format->cbSize = sizeof(CHARFORMATW);
            } else {
                break;
            }
            result = static_cast<LRESULT>(charFormat_.dwMask);
            break;
        }
        case EM_SETPARAFORMAT: {
            const PARAFORMAT* format = reinterpret_cast<const PARAFORMAT*>(lparam);
            if (format == nullptr || (format->cbSize != sizeof(PARAFORMAT) && format->cbSize != sizeof(PARAFORMAT2))) {
                break;
            }
            // Of the paragraph fields, alignment and reading direction are taken over. Both apply
            // to the whole text, and each changes when the mask names it.
            if (format->dwMask & PFM_ALIGNMENT) paraFormat_.wAlignment = format->wAlignment;
            if (format->dwMask & PFM_RTLPARA) {
                paraFormat_.wEffects = (paraFormat_.wEffects & ~PFE_RTLPARA) | (format->wEffects & PFE_RTLPARA);
            }
            paraFormat_.dwMask |= format->dwMask;
            layoutDirty_ = true;
            Changed();
            result = 1;
            break;
        }
        case EM_GETPARAFORMAT: {
            PARAFORMAT* format = reinterpret_cast<PARAFORMAT*>(lparam);
            if (format == nullptr) break;
            const size_t size = format->cbSize == sizeof(PARAFORMAT2) ? sizeof(PARAFORMAT2) : sizeof(PARAFORMAT);
            // The copy below replaces cbSize with the size of PARAFORMAT2, so the caller's value
            // is saved here and restored afterwards.
            const UINT cb = format->cbSize;
            std::memcpy(format, &paraFormat_, size);
            format->cbSize = cb;
            result = static_cast<LRESULT>(paraFormat_.dwMask);
            break;
        }
        case EM_STREAMIN:
            result = StreamIn(wparam, reinterpret_cast<EDITSTREAM*>(lparam));
            break;
        case EM_GETLINECOUNT: {
            // The lock covers both making the layout and reading it. It ends with this block,
            // before the notifications are sent.
            platform_gdi::TextLock lock;
            EnsureLayout();
            // Without a layout the text still counts as one line.
            result = layout_.built() ? layout_.LineCount() : 1;
            break;
        }
        case EM_LINEFROMCHAR:
        case EM_EXLINEFROMCHAR: {
            platform_gdi::TextLock lock;
            EnsureLayout();
            // The two messages carry the index in different parameters. A negative one asks for
            // the line that holds the caret.
            const long index = msg == EM_LINEFROMCHAR ? static_cast<long>(static_cast<int>(wparam)) : static_cast<long>(lparam);
            const size_t pos = index < 0 ? caret_ : static_cast<size_t>(index);
            result = layout_.built() ? layout_.LineOf(pos) : 0;
            break;
        }
        case EM_POSFROMCHAR: {
            // The rich-edit form: wParam points at the POINTL to fill.
            POINTL* point = reinterpret_cast<POINTL*>(wparam);
            if (point == nullptr) break;
            platform_gdi::TextLock lock;
            EnsureLayout();
            if (!layout_.built()) break;
            const POINT origin = Origin();
            // A negative index is taken as position 0. CaretRect answers in layout pixels, so
            // Origin() is added: an origin of (3, -20) and a caret at (50, 60) give (53, 40).
            const RECT caret = layout_.CaretRect(static_cast<size_t>(lparam < 0 ? 0 : lparam));
            point->x = origin.x + caret.left;
            point->y = origin.y + caret.top;
            break;
        }
        case EM_CHARFROMPOS: {
            const POINTL* point = reinterpret_cast<const POINTL*>(lparam);
            if (point == nullptr) break;
            result = static_cast<LRESULT>(HitClient(point->x, point->y));
            break;
        }
        case EM_SCROLLCARET:
            ScrollCaretIntoView();
            UpdateCaret();
            Invalidate();
            break;
        case WM_KEYDOWN:
            // A key the text does not use answers S_FALSE, just like an unknown message, so the
            // host can act on it. Characters, mouse and scroll messages below follow the same
            // rule.
            hr = OnKeyDown(wparam) ? S_OK : S_FALSE;
            break;
        case WM_CHAR:
            hr = OnChar(wparam) ? S_OK : S_FALSE;
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE:
            hr = OnMouse(msg, wparam, lparam) ? S_OK : S_FALSE;
            break;
        case WM_SETFOCUS:
            focused_ = true;
            caretHeight_ = 0;  // made again for this focus
            UpdateCaret();
            Invalidate();
            break;
        case WM_KILLFOCUS:
            focused_ = false;
            // Cleared so that what it held does not carry over into the next focus.
            pendingHigh_ = 0;
            host_->TxShowCaret(FALSE);
            Invalidate();
            break;
        case WM_HSCROLL:
        case WM_VSCROLL:
            hr = OnScroll(msg == WM_VSCROLL, wparam) ? S_OK : S_FALSE;
            break;
        // Answered with S_OK and no action, so the host does not see it as unhandled.
        case WM_TIMER:
            break;
        default:
            hr = S_FALSE;
            break;
    }
    if (plresult) *plresult = result;
    // No case returns by itself, so whatever the message queued is sent here, after the result is
    // stored.
    FlushNotifications();
    return hr;
}

}  // namespace platform_richedit
