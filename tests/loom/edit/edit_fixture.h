// What the field tests run under: the menu fixture's application (system resources loaded,
// virtual clock), a host window over a layout of fields, and input injected as a display
// would send it.
#pragma once

#include <windows.h>
#include <richedit.h>

#include <memory>
#include <string>
#include <vector>

#include "control/SEdit.h"
#include "control/SRichEdit.h"
#include "menu_fixture.h"

namespace edit_test {

// The host of the field layout: records its commands and events, and the state of the
// commands of every popup menu it owns as the menu opens.
class FieldHost : public host_test::RecordingHost {
public:
    FieldHost() : RecordingHost(L"LAYOUT:edit_fields") {}
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    // MF_GRAYED or 0 for the commands 1 to 5 of the last menu opened.
    std::vector<UINT> menuStates;
    int menusOpened = 0;
};

class EditTest : public menu_test::MenuTest {
protected:
    void SetUp() override;
    void TearDown() override;

    LOOM::SRichEdit* Field(const wchar_t* name);
    // Focus by a click at the field's left end (a field with autoSel then selects all).
    void Focus(LOOM::SRichEdit* field);
    void Type(const std::wstring& text);
    void Press(UINT vk, bool ctrl = false, bool shift = false);
    // Mouse input at host client points.
    void ClickAt(POINT point, bool shift = false);
    void DoubleClickAt(POINT point);
    void DragFrom(POINT from, POINT to);
    void RightClickAt(POINT point);

    static std::wstring Text(LOOM::SRichEdit* field);
    static CHARRANGE Sel(LOOM::SRichEdit* field);
    static void SetSel(LOOM::SRichEdit* field, LONG from, LONG to);
    // Where the caret of a position lies, in host client coordinates (top of the line).
    static POINT PosOf(LOOM::SRichEdit* field, LONG pos);
    // A point inside the line at a position: a little below its top.
    static POINT PointAt(LOOM::SRichEdit* field, LONG pos);

    // Pixels of the host's cache inside a rectangle (0xAARRGGBB).
    std::vector<DWORD> PixelsOf(const RECT& rect);
    int CountPixels(const RECT& rect, DWORD colour);
    // Saves the host's picture under <build>/tests/loom/edit/shots.
    void Shoot(const char* name);
    // Notifications with this code the field sent since the counts were cleared.
    int Notifications(const wchar_t* field, DWORD code) const;
    // The clipboard's Unicode text, and putting text there.
    static std::wstring ClipboardText();
    static void SetClipboardText(const std::wstring& text);

    std::unique_ptr<FieldHost> host_;
    HWND hwnd_ = nullptr;
    struct Notice {
        std::wstring field;
        DWORD code;
    };
    std::vector<Notice> notices_;
    std::vector<UINT> menuCommands_;
};

}  // namespace edit_test
