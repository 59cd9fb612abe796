// A text field fed random input: typed characters, keys with Ctrl and Shift, clicks, double
// clicks and drags inside and outside it, the clipboard, undo, option changes, new texts,
// rich text streamed in, resizing, scrolling and painting. It never crashes or hangs, its text
// length answers match its text, and its selection stays inside the text.
#include <windows.h>
#include <richedit.h>

#include <platform/user_hooks.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "SApplication.h"
#include "control/SEdit.h"
#include "fuzz_check.h"
#include "test_container.h"

namespace {

using namespace LOOM;

// The bytes, read as a stream of operations and their arguments.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return pos_ < size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    std::string Bytes(size_t most) {
        size_t n = Byte() % (most + 1);
        if (n > size_ - pos_) n = size_ - pos_;
        std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

struct Setup {
    window_test::TestContainer* host = nullptr;
    HWND keys = nullptr;  // takes the injected modifier keys, so that the key state follows them
};

Setup& World() {
    static Setup setup = [] {
        IRenderFactory* factory = nullptr;
        CreateRenderFactoryGdi(&factory);
        new SApplication(factory, nullptr);
        factory->Release();
        platform::user::useVirtualClock(1000);
        Setup s;
        s.host = new window_test::TestContainer(320, 200);
        s.keys = CreateWindowExW(0, L"STATIC", L"keys", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr);
        SetForegroundWindow(s.keys);
        SetFocus(s.keys);
        return s;
    }();
    return setup;
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

void SetModifiers(bool ctrl, bool shift) {
    platform::user::injectKey(VK_CONTROL, ctrl);
    platform::user::injectKey(VK_SHIFT, shift);
    Pump();
}

const UINT kKeys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_HOME, VK_END, VK_PRIOR, VK_NEXT, VK_BACK, VK_DELETE,
                      VK_TAB, VK_RETURN, VK_INSERT, VK_ESCAPE, 'A', 'C', 'X', 'V', 'Z', 'Y'};
const wchar_t* const kStyleAttrs[] = {L"multiLines", L"password", L"readOnly", L"number", L"wantReturn",
                                      L"hscrollBar", L"vscrollBar", L"autoVscroll"};
const wchar_t* const kOtherAttrs[] = {L"wordWrap", L"rich", L"wantTab", L"notifyChange", L"autoSel", L"vcenter"};

LPARAM PointIn(SRichEdit* field, Reader& in) {
    const RECT r = field->GetWindowRect();
    const int x = r.left - 20 + in.Byte() * (r.right - r.left + 40) / 255;
    const int y = r.top - 20 + in.Byte() * (r.bottom - r.top + 40) / 255;
    return MAKELPARAM(x, y);
}

void Check(SRichEdit* field) {
    const TStringT<wchar_t> text = field->GetWindowText();
    FUZZ_CHECK(field->GetWindowTextLength() == text.GetLength());
    CHARRANGE sel{-1, -1};
    field->SendTextMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&sel));
    LONG units = 0;
    for (int i = 0; i < text.GetLength(); ++i) units += static_cast<unsigned long>(text[i]) > 0xFFFF ? 2 : 1;
    // The stream form counts a line end as CR only; the text form as CR LF.
    FUZZ_CHECK(sel.cpMin >= 0 && sel.cpMin <= sel.cpMax && sel.cpMax <= units);
}

DWORD CALLBACK ReadString(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* got) {
    auto* rest = reinterpret_cast<std::string*>(cookie);
    const size_t n = std::min(rest->size(), static_cast<size_t>(wanted > 0 ? wanted : 0));
    std::memcpy(buffer, rest->data(), n);
    rest->erase(0, n);
    *got = static_cast<LONG>(n);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    Setup& world = World();
    pugi::xml_document doc;
    doc.load_string(R"(<root><edit name="f" pos="10,10,@200,@60" autoSel="0" notifyChange="1"/></root>)");
    world.host->Root()->CreateChildrenFromXml(doc.first_child());
    world.host->Layout();
    auto* field = world.host->Root()->FindChildByName2<SRichEdit>(L"f");
    FUZZ_CHECK(field != nullptr);
    world.host->SetSwndFocus(field->GetHandle());

    Reader in(data, size);
    for (int steps = 0; in.More() && steps < 200; ++steps) {
        switch (in.Byte() % 16) {
        case 0:
        case 1:
        case 2: field->SendTextMessage(WM_CHAR, in.Word()); break;
        case 3: {
            const uint8_t b = in.Byte();
            SetModifiers(b & 0x40, b & 0x80);
            field->SendTextMessage(WM_KEYDOWN, kKeys[b % (sizeof kKeys / sizeof kKeys[0])], 0);
            SetModifiers(false, false);
            break;
        }
        case 4: {
            static const UINT kMouse[] = {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_LBUTTONDBLCLK};
            const uint8_t b = in.Byte();
            field->SendTextMessage(kMouse[b % 4], (b & 0x10) ? MK_LBUTTON : 0, PointIn(field, in));
            break;
        }
        case 5: {
            const uint8_t b = in.Byte();
            field->ApplyAttribute(kStyleAttrs[b % 8], (b & 0x80) ? L"1" : L"0", FALSE);
            break;
        }
        case 6: {
            const uint8_t b = in.Byte();
            field->ApplyAttribute(kOtherAttrs[b % 6], (b & 0x80) ? L"1" : L"0", FALSE);
            break;
        }
        case 7: {
            std::wstring text;
            const std::string bytes = in.Bytes(64);
            for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
                text.push_back(static_cast<wchar_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
            }
            field->SetWindowText(text.c_str());
            break;
        }
        case 8: field->SendTextMessage(EM_SETSEL, static_cast<WPARAM>(static_cast<int8_t>(in.Byte())), static_cast<int8_t>(in.Byte())); break;
        case 9: {
            static const UINT kEdits[] = {WM_COPY, WM_CUT, WM_PASTE, EM_UNDO, EM_REDO, WM_CLEAR};
            field->SendTextMessage(kEdits[in.Byte() % 6]);
            break;
        }
        case 10: {
            const uint8_t b = in.Byte();
            field->SendTextMessage(EM_EXLIMITTEXT, 0, b < 128 ? b : 0);
            break;
        }
        case 11: {
            std::string rtf = in.Bytes(200);
            EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&rtf), 0, ReadString};
            field->SendTextMessage(EM_STREAMIN, SF_RTF | ((in.Byte() & 1) ? SFF_SELECTION : 0), reinterpret_cast<LPARAM>(&stream));
            break;
        }
        case 12: {
            RECT r{in.Byte() % 100, in.Byte() % 100, 0, 0};
            r.right = r.left + in.Byte();
            r.bottom = r.top + in.Byte() % 120;
            field->Move(&r);
            break;
        }
        case 13: {
            const uint8_t b = in.Byte();
            field->SendTextMessage((b & 1) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(b % 8, in.Word()), 0);
            break;
        }
        case 14: world.host->PaintAll(); break;
        default: field->SendTextMessage((in.Byte() & 1) ? WM_KILLFOCUS : WM_SETFOCUS); break;
        }
        platform::user::advanceVirtualClock(in.Byte());
        Pump();
        Check(field);
    }
    world.host->SetSwndFocus(0);
    field->DestroySelf();
    Pump();
    return 0;
}
