// The windows a framework-drawn popup menu is made of: the root that carries the whole menu's
// look (skins, item height, icon bar) and stacks the items, the items, and the separators.
#pragma once

#include <pugixml.hpp>

#include <memory>

#include "SLayoutSize.h"
#include "SWindow.h"

namespace LOOM {

class SMenuEx;

class SMenuExRoot : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"menuRoot"; }

    explicit SMenuExRoot(SMenuEx* menu);

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"menuRoot"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    BOOL LoadXml(pugi::xml_node element) override;
    BOOL CreateChildrenFromXml(pugi::xml_node element) override;
    SIZE MeasureDesiredSize(const RECT* container) override;
    using SWindow::MeasureDesiredSize;
    void ArrangeChildren() override;
    void ApplyScale(int scale) override;

    // The next (forward) or previous enabled item after current, wrapping around; null once
    // every child has been looked at (count: how many were looked at already).
    class SMenuExItem* FindNextItem(SMenuExItem* current, BOOL forward, int count = 0);

    SMenuEx* GetMenu() const { return menu_; }
    ISkinObj* ItemSkin() const { return skins_[kItem]; }
    ISkinObj* IconSkin() const { return skins_[kIcon]; }
    ISkinObj* CheckSkin() const { return skins_[kCheck]; }
    ISkinObj* ArrowSkin() const { return skins_[kArrow]; }
    ISkinObj* SepSkin() const { return skins_[kSep]; }
    int ItemHeight() const { return Pixels(itemHeight_); }
    int IconBarWidth() const { return Pixels(iconBarWidth_); }
    int TextOffset() const { return Pixels(textOffset_); }
    int MinWidth() const { return Pixels(minWidth_); }
    int SubMenuOffset() const { return Pixels(subMenuOffset_); }
    int IconX() const { return iconX_; }
    int IconY() const { return iconY_; }
    int ContextHelpId() const { return contextHelpId_; }

    // iconY's value for "centred vertically".
    static constexpr int kIconCentred = -1000;

private:
    enum { kItem, kIcon, kCheck, kArrow, kSep, kSkinCount };
    int Pixels(const SLayoutSize& size) const { return size.ToPixels(GetScale()); }

    SMenuEx* menu_;
    TStringT<wchar_t> skinNames_[kSkinCount];
    ISkinObj* skins_[kSkinCount] = {};  // owned by the skin pools
    SLayoutSize itemHeight_;
    SLayoutSize iconBarWidth_;
    SLayoutSize textOffset_;
    SLayoutSize minWidth_;
    SLayoutSize subMenuOffset_;
    int iconX_ = 0;
    int iconY_ = 0;
    int contextHelpId_ = 0;
};

class SMenuExItem : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"menuItem"; }

    SMenuExItem(SMenuEx* menu, ISkinObj* background);
    ~SMenuExItem() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"menuItem"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    BOOL CreateChildrenFromXml(pugi::xml_node element) override;
    SIZE MeasureDesiredSize(const RECT* container) override;
    using SWindow::MeasureDesiredSize;
    RECT GetTextArea() const override;

    SMenuEx* GetMenu() const { return menu_; }
    SMenuEx* GetSubMenu() const { return subMenu_.get(); }
    wchar_t GetHotKey() const { return hotKey_; }
    int GetIcon() const { return icon_; }
    int GetCheck() const { return check_; }
    int GetRadio() const { return radio_; }
    void SetBackgroundSkin(ISkinObj* skin) { skin_ = skin; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    SMenuExRoot* Root() const;
    // The level of the menu that holds the item: 1 for a top menu.
    int MenuLevel() const;
    void EraseItem(IRenderTarget* target);
    void PaintItem(IRenderTarget* target);

    SMenuEx* menu_;
    std::unique_ptr<SMenuEx> subMenu_;
    int icon_ = -1;
    int check_ = 0;
    int radio_ = 0;
    wchar_t hotKey_ = 0;
};

class SMenuExSep : public SMenuExItem {
public:
    static const wchar_t* StaticClassTag() { return L"sep"; }

    SMenuExSep(SMenuEx* menu, ISkinObj* background);

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"sep"; }
    SIZE MeasureDesiredSize(const RECT* container) override;
    using SWindow::MeasureDesiredSize;

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

}  // namespace LOOM
