// The messages through which an external tool examines a host's window tree: relations by
// handle, a fixed-layout record of one window sent with WM_COPYDATA, and hit testing.
#include <cstring>
#include <vector>

#include "SHostWnd.h"
#include "SUtf16.h"

namespace LOOM {

namespace {

// The fixed fields fill the first 44 bytes: handle at 0, window rectangle at 4, client rectangle
// at 20, visibility at 36 and id at 40. The receiver reads by offset, so no field may move or
// change size.
constexpr DWORD kRecordSize = 10650;
// Each limit leaves room for a terminator: 44 + 2 * (250 + 1) = 546, where the class text starts,
// and 546 + 2 * (50 + 1) = 648, where the last text starts.
constexpr size_t kNameOffset = 44, kNameUnits = 250;
constexpr size_t kClassOffset = 546, kClassUnits = 50;
constexpr size_t kXmlOffset = 648;

// Written low byte first on any machine; the unsigned copy keeps the shifts plain for negative
// values, so -2 becomes FE FF FF FF.
void PutInt(std::vector<BYTE>& record, size_t offset, LONG value) {
    const auto v = static_cast<DWORD>(value);
    for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<BYTE>(v >> (8 * i));
}

void PutRect(std::vector<BYTE>& record, size_t offset, const RECT& rc) {
    PutInt(record, offset, rc.left);
    PutInt(record, offset + 4, rc.top);
    PutInt(record, offset + 8, rc.right);
    PutInt(record, offset + 12, rc.bottom);
}

// UTF-16 little-endian, zero-terminated; the record's texts are UTF-16 whatever wchar_t is.
void PutText(std::vector<BYTE>& record, size_t offset, const wchar_t* text) {
    // The terminator is not written here: it is the zero already in the record, so the record must
    // be zero-filled and the text must fit behind its offset.
    size_t at = offset;
    auto unit = [&](unsigned u) {
        record[at++] = static_cast<BYTE>(u);
        record[at++] = static_cast<BYTE>(u >> 8);
    };
    for (const wchar_t* p = text; *p; ++p) {
        const auto c = static_cast<unsigned>(*p);
        // A character above 0xFFFF becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
        // giving 0xD83D and 0xDE00.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
}

// A text over the limit is replaced whole rather than cut; the 15-unit marker fits either field.
// Null is written as an empty text.
void PutLimitedText(std::vector<BYTE>& record, size_t offset, const wchar_t* text, size_t maxUnits) {
    const wchar_t* safe = text ? text : L"";
    PutText(record, offset, static_cast<size_t>(Utf16Length(safe)) <= maxUnits ? safe : L"##buf overflow!");
}

}  // namespace

LRESULT SHostWnd::OnSpyMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case UM_SPY_SETSPY: {
            HWND spy = reinterpret_cast<HWND>(lParam);
            spyWnd_ = ::IsWindow(spy) ? spy : nullptr;
            return spyWnd_ ? 1 : 0;
        }
        case UM_SPY_RELATIVE: {
            if (!attr_.IsAllowSpy()) return 0;
            // A zero wParam means the host itself. An unknown handle and a missing relative both
            // answer 0.
            SWindow* w = wParam ? Lookup(static_cast<SWND>(wParam)) : this;
            SWindow* related = w ? w->GetRelative(static_cast<int>(lParam)) : nullptr;
            return related ? related->GetHandle() : 0;
        }
        case UM_SPY_INFO: {
            if (!attr_.IsAllowSpy()) return 0;
            SWindow* w = wParam ? Lookup(static_cast<SWND>(wParam)) : this;
            if (!w) return 0;
            std::vector<BYTE> record(kRecordSize, 0);
            PutInt(record, 0, static_cast<LONG>(w->GetHandle()));
            PutRect(record, 4, w->GetWindowRect());
            RECT client{};
            w->GetClientArea(&client);
            PutRect(record, 20, client);
            PutInt(record, 36, w->IsVisible(TRUE) ? 1 : 0);
            PutInt(record, 40, w->GetID());
            PutLimitedText(record, kNameOffset, w->GetName(), kNameUnits);
            PutLimitedText(record, kClassOffset, w->GetClassTag(), kClassUnits);
            PutText(record, kXmlOffset, L"##unavailable!");
            // The record is a local buffer, which is enough because SendMessageW returns only
            // after the receiver has processed it.
            COPYDATASTRUCT data{UM_SPY_INFO, kRecordSize, record.data()};
            ::SendMessageW(spyWnd_, WM_COPYDATA, reinterpret_cast<WPARAM>(GetHwnd()), reinterpret_cast<LPARAM>(&data));
            return 1;
        }
        case UM_SPY_HITTEST: {
            // Screen coordinates can be negative on a monitor left of or above the primary one: x
            // = -5 arrives as 65531, and the cast to short restores it.
            POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ::ScreenToClient(GetHwnd(), &pt);
            return HitTestChild(pt, FALSE);
        }
        default:
            // Zero is also a real answer to the messages above, so this flag is what marks a
            // message as not handled.
            hostMsgHandled_ = FALSE;
            return 0;
    }
}

}  // namespace LOOM
