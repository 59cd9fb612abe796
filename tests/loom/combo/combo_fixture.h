// What the combo tests run under: the menu fixture's application with the built-in skins, and
// a host window at a chosen place on the virtual monitor built from a layout text, which
// records the combo events it hears.
#pragma once

#include <memory>
#include <vector>

#include "control/SComboBase.h"
#include "menu_fixture.h"

namespace combo_test {

// One combo event the host heard.
struct HeardEvent {
    int id;
    int curSel;  // EventCBSelChange's selection; -2 for other events
    bool dropDownOpen;  // for EventCBDropdown: whether the drop-down window already existed natively
    int idFrom;
};

class ComboTest : public menu_test::MenuTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the host at the screen rectangle from the inner part of a layout (the root's children).
    void MakeHost(const RECT& screen, const char* rootChildren);
    void DestroyHost();
    template <class T>
    T* Find(const wchar_t* name) {
        return host_ ? host_->FindChildByName2<T>(name) : nullptr;
    }

    // Input through the application loop's filters.
    void ClickCombo(LOOM::SWindow* combo);
    void ClickScreen(POINT screen);
    void Wheel(LOOM::SWindow* window, int delta);
    HWND DropDownHwnd(LOOM::SComboBase* combo) const;
    static RECT ScreenRect(HWND hwnd);
    std::vector<int> SelChanges() const;
    int CountOf(int id) const;

    std::unique_ptr<host_test::RecordingHost> host_;
    std::vector<HeardEvent> heard_;
};

}  // namespace combo_test
