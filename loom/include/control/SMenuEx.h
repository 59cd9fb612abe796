// The framework's skinned popup menu: an XML tree of items shown in a top-level popup host of
// its own and run with a private modal loop, like the system's popup menus but drawn with the
// framework's skins, fonts and translations. Sub-menus are further menus built from nested
// items; all menus of one run share one run record.
#pragma once

#include <windows.h>

#include <pugixml.hpp>

#include <vector>

#include "IObjRef.h"
#include "SHostWnd.h"
#include "control/SMenuExItem.h"

namespace LOOM {

// The state of the menu that is running, shared by every menu of the run.
class SMenuExRunData : public TObjRefImpl<IObjRef> {
public:
    SMenuExRunData(HWND owner, int scale) : owner_(owner), scale_(scale) {}
    ~SMenuExRunData() override;

    // The record of the run in progress, or null.
    static SMenuExRunData* Current();
    // Takes another reference on the current record, or makes the current one.
    static SMenuExRunData* Acquire(HWND owner, int scale);

    BOOL IsShownMenu(HWND hwnd) const;
    SMenuEx* LastShown() const { return shown_.empty() ? nullptr : shown_.back(); }
    void PushShown(SMenuEx* menu) { shown_.push_back(menu); }
    void PopShown() {
        if (!shown_.empty()) shown_.pop_back();
    }
    void End(int result) {
        result_ = result;
        exit_ = TRUE;
    }

    int result_ = -1;
    BOOL exit_ = FALSE;
    HWND owner_;
    int scale_;

private:
    std::vector<SMenuEx*> shown_;
};

class SMenuEx : public SHostWnd {
public:
    // Timer of the pending sub-menu: it opens after this much hover.
    enum : UINT { kTimerSubMenu = 100, kSubMenuDelayMs = 500 };

    SMenuEx();
    explicit SMenuEx(SMenuExItem* parentItem);
    ~SMenuEx() override;

    // Builds the menu from a resource: "TYPE:NAME", or a name of type SMENUEX.
    BOOL LoadMenu(const wchar_t* resourceId, HWND owner = nullptr);
    BOOL LoadMenu(pugi::xml_node node, HWND owner = nullptr);
    // Runs the menu. With TPM_RETURNCMD returns the chosen id (0 when dismissed); otherwise
    // sends WM_COMMAND with the id to the owner when an item was chosen and returns 1.
    // -1 for a menu that was never built.
    int TrackPopupMenu(UINT flags, int x, int y, HWND owner, int scale = 100);
    // Ends the running menu from outside with that result; nothing when no menu runs.
    static void EndMenu(int command);

    SMenuExRoot* GetMenuRoot() const { return root_; }
    SMenuExItem* GetParentItem() const { return parentItem_; }
    SMenuExItem* GetSelectedItem() const { return selected_; }
    HWND GetOwnerWnd() const { return owner_; }

    // The host container's and root's answers.
    const wchar_t* GetTranslatorContext() override;
    int GetScale() const override;
    BOOL HandleEvent(EventArgs* args) override;
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    void ShowMenu(UINT flags, int x, int y);
    void HideMenu(BOOL keepParentSelection);
    void HideSubMenu();
    void ShowSubMenu(SMenuExItem* item, BOOL selectFirst);
    void SendInitPopupMenu(int index);
    void RunMenu(HWND topLevel);
    BOOL OnKeyDown(UINT vk);
    void Highlight(SMenuExItem* item, BOOL on);
    void SelectItem(SMenuExItem* item);
    static RECT PlaceMenu(RECT box, const RECT& monitor, int offset, const SMenuEx* parent);

private:
    SMenuExItem* parentItem_ = nullptr;
    SMenuExItem* pendingItem_ = nullptr;
    SMenuExItem* selected_ = nullptr;
    SMenuExRoot* root_ = nullptr;
    BOOL initPopupSent_ = FALSE;
    HWND owner_ = nullptr;
};

}  // namespace LOOM
