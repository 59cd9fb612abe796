// The window element: the base of every element of the UI. It has no native window of its
// own; it lives in a container (normally a host window) that routes input to it by handle and
// paints it. A window is configured from XML attributes, created with its subtree from a
// layout element, laid out by its parent's layout and painted in drawing order.
#pragma once

#include <windows.h>

#include <pugixml.hpp>

#include <optional>

#include "EventArgs.h"
#include "IAttributeStorage.h"
#include "ILayout.h"
#include "ILayoutParam.h"
#include "IObjRef.h"
#include "IRender.h"
#include "ISkinObj.h"
#include "ISwndContainer.h"
#include "SEventSet.h"
#include "SLayoutSize.h"
#include "SObjectImpl.h"
#include "SRefPtr.h"
#include "STranslatedText.h"
#include "SWindowMgr.h"
#include "SwndStyle.h"
#include "TStringT.h"

namespace LOOM {

// State bits (GetState): the invisible and disabled bits are effective, that is inherited.
enum WndState : DWORD {
    WndState_Normal = 0,
    WndState_Hover = 0x1,
    WndState_PushDown = 0x2,
    WndState_Check = 0x4,
    WndState_Invisible = 0x8,
    WndState_Disable = 0x10,
};

// Framework messages without a native equivalent.
enum : UINT {
    UM_SETSCALE = 2024,
    UM_SETLANGUAGE = 2025,
    UM_SETCOLORIZE = 2026,
    UM_UPDATESWND = 11124,  // sent to the host: a window has pending invalid area
};

// Codes of GetRelative.
enum : int {
    GSW_FIRSTCHILD = 0,
    GSW_LASTCHILD = 1,
    GSW_PREVSIBLING = 2,
    GSW_NEXTSIBLING = 3,
    GSW_PARENT = 4,
    GSW_OWNER = 5,
};

// Paint modes of AcquireRenderTarget.
enum : UINT {
    OLEDC_NODRAW = 1,     // no composition of a layered ancestor's layer on release
    OLEDC_PAINTBKGND = 2, // paint what lies below before, and what lies above on release
    OLEDC_OFFSCREEN = 4,  // neither
};

// The insertion point "before every child" of InsertChild.
#define ICWND_FIRST reinterpret_cast<::LOOM::SWindow*>(-1)

// What a window reports for its tool tip.
struct WindowTipInfo {
    SWND swnd = 0;
    DWORD cookie = 0;
    RECT rc{};
    TStringT<wchar_t> text;
};

// The font and text colour a window applied to a target, to be put back.
struct PaintState {
    SRefPtr<IRenderObj> oldFont;
    COLORREF oldTextColor = 0xFFFFFF;
};

// All four edges 0: a style without margin, for instance.
BOOL IsNullRect(const RECT* rect);

class SWindow : public SObjectImpl<IObject>, public ITrCtxProvider, public TObjRefImpl2<IObjRef, SWindow> {
public:
    static const wchar_t* StaticClassTag() { return L"window"; }
    static int StaticObjectKind() { return kObjectKindWindow; }

    SWindow();
    ~SWindow() override;

    // IObject.
    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"window"; }
    int GetObjectKind() const override { return kObjectKindWindow; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    HRESULT OnAttributeApplied(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading,
                               HRESULT result) override;
    int GetID() const override { return id_; }
    const wchar_t* GetName() const override { return name_; }
    BOOL LoadXml(pugi::xml_node element) override;
    HRESULT OnUnhandledAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value,
                                 BOOL loading) override;
    TStringT<wchar_t> QueryAttribute(const TStringT<wchar_t>& name) const override;

    // ITrCtxProvider: the container's context ("" without a container).
    const wchar_t* GetTranslationContext() const override;

    // Texts.
    virtual TStringT<wchar_t> GetWindowText(BOOL raw = FALSE) const { return text_.GetText(raw); }
    virtual void SetWindowText(const wchar_t* text);
    virtual void SetTipText(const wchar_t* text);
    virtual TStringT<wchar_t> GetTipText() const { return tipText_.GetText(FALSE); }
    // 1 when a repaint shows the new texts, 0 when the window must be laid out again.
    virtual int RetranslateTexts();
    virtual TStringT<wchar_t> TranslateInContext(const TStringT<wchar_t>& text) const;

    // Geometry.
    virtual RECT GetClientArea() const;
    virtual void GetClientArea(RECT* rect) const;
    virtual RECT GetContentArea() const;
    virtual RECT GetTextArea() const;
    RECT GetWindowRect() const { return rect_; }
    void GetWindowRect(RECT* rect) const { *rect = rect_; }
    void GetContentArea(RECT* rect) const { *rect = GetContentArea(); }
    virtual BOOL ContainsPoint(POINT point, BOOL clientOnly) const;
    virtual BOOL IsNonClientPoint(POINT point) const;
    virtual int GetScale() const;

    // Tree.
    void InsertChild(SWindow* child, SWindow* after = nullptr);
    BOOL RemoveChild(SWindow* child);
    BOOL DeleteChild(SWindow* child);
    BOOL DestroySelf();
    void MoveToTop();
    SWindow* GetParent() const { return parent_; }
    // The owner is kept by handle: an owner destroyed first is simply not found.
    SWindow* GetOwner() const;
    void SetOwner(SWindow* owner) { owner_ = owner ? owner->GetHandle() : 0; }
    SWindow* GetRoot() const;
    SWindow* GetRelative(int code) const;
    int GetChildCount() const { return childCount_; }
    SWindow* NextLayoutChild(SWindow* current) const;
    SWindow* FindChildById(int id, int depth = -1) const;
    SWindow* FindChildByName(const wchar_t* name, int depth = -1) const;
    template <class T>
    T* FindChildByName2(const wchar_t* name, int depth = -1) const {
        SWindow* found = FindChildByName(name, depth);
        if (found && found->IsClassName(T::StaticClassTag())) return static_cast<T*>(found);
        LogFindChildFailure(T::StaticClassTag(), name, depth);
        return nullptr;
    }
    ISwndContainer* GetContainer() const { return container_; }
    void SetContainer(ISwndContainer* container);
    SWND GetHandle() const { return handle_; }
    virtual BOOL GroupsSiblings() { return FALSE; }
    virtual SWindow* GetCheckedSibling() { return nullptr; }
    virtual SWindow* GetCheckedChildInGroup();

    // Data, style and state.
    ULONG_PTR GetUserData() const { return userData_; }
    ULONG_PTR SetUserData(ULONG_PTR data);
    SwndStyle& GetStyle() { return style_; }
    const SwndStyle& GetStyle() const { return style_; }
    UINT GetTextFormat() const { return style_.GetTextFormat(); }
    DWORD GetState() const { return state_; }
    DWORD ModifyState(DWORD add, DWORD remove, BOOL update = FALSE);
    BOOL IsVisible(BOOL checkParent = FALSE) const;
    BOOL IsDisabled(BOOL checkParent = FALSE) const;
    BOOL IsChecked() const { return (state_ & WndState_Check) != 0; }
    void SetCheck(BOOL checked);
    BOOL IsUpdateLocked() const { return (attrBits_ & kAttrUpdateLocked) != 0; }
    // While locked, invalidation is ignored.
    void LockUpdate() { attrBits_ |= kAttrUpdateLocked; }
    void UnlockUpdate() { attrBits_ &= ~kAttrUpdateLocked; }
    BOOL IsFloat() const { return floating_; }
    BOOL IsDisplay() const { return (attrBits_ & kAttrDisplay) != 0; }
    BOOL IsMsgTransparent() const { return (attrBits_ & kAttrMsgTransparent) != 0; }
    virtual BOOL IsFocusable() const { return (attrBits_ & kAttrFocusable) != 0; }
    virtual BOOL ClipsToClient() const { return (attrBits_ & kAttrClipClient) != 0; }
    virtual UINT GetWantedKeys() { return 0; }
    COLORREF GetColorize() const { return colorize_; }
    ISkinObj* GetSkin() const { return skin_; }
    ISkinObj* GetNcSkin() const { return ncSkin_; }
    SLayoutSize GetMaxWidth() const { return maxWidth_; }
    int GetZOrder() const { return zOrder_; }
    void SetZOrder(int order) { zOrder_ = order; }
    SEventSet* GetEventSet() { return &eventSet_; }
    ILayout* GetLayout() const { return layout_; }
    ILayoutParam* GetLayoutParam() const { return layoutParam_; }
    IRegion* GetWindowRegion() const { return windowRegion_; }
    // Sets the shape of the window (window-relative); null removes it.
    void SetWindowRegion(IRegion* region) { windowRegion_ = region; }
    void Move(const RECT* rect);

    // Messages.
    LRESULT SendSwndMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL* handled = nullptr);
    void BroadcastMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL IsMsgHandled() const { return msgHandled_; }
    void SetMsgHandled(BOOL handled) { msgHandled_ = handled; }
    // The message being dispatched, null outside a dispatch.
    const MSG* GetCurrentMessage() const { return currentMsg_; }

    // Input and state changes.
    void SetVisible(BOOL show, BOOL update = FALSE);
    void SetEnabled(BOOL enable, BOOL update = FALSE);
    void SetFocus();
    void DropFocus();
    BOOL IsFocused() const;
    SWND SetCapture();
    BOOL ReleaseCapture();
    SWND GetCaptureHandle() const;
    BOOL StartTimer(char id, UINT elapse);
    void StopTimer(char id);
    BOOL StartTimer2(UINT id, UINT elapse);
    void StopTimer2(UINT id);
    virtual BOOL MakeCaret(HBITMAP bitmap, int width, int height);
    virtual void DisplayCaret(BOOL show);
    virtual void MoveCaret(int x, int y);
    void FlushHostPaint();
    virtual SWND HitTestChild(POINT point, BOOL flag);
    virtual BOOL QueryTipInfo(POINT point, WindowTipInfo* info);
    virtual BOOL UpdateCursor(POINT point);
    virtual void ApplyScale(int scale);
    void RescaleSkin(ISkinObj*& slot, int scale);
    virtual void ApplyColorize(COLORREF colour);
    void ColorizeTree(COLORREF colour);
    void NotifyAccessibility(DWORD event);
    virtual BOOL RedrawsOnStateChange();

    // Events.
    virtual BOOL FireEvent(EventArgs* args);
    BOOL FireCommand();
    BOOL FireContextMenu(int x, int y);

    // Attributes, XML and layout.
    HRESULT ApplyLayoutAttr(const TStringT<wchar_t>& value, BOOL loading);
    virtual BOOL CreateChildrenFromXml(pugi::xml_node element);
    virtual void RequestLayout(SWindow* source, BOOL sourceResizable);
    virtual void UpdateLayout();
    virtual void ArrangeChildren();
    virtual void UpdateFloatingPosition(const RECT* /*contentArea*/) {}
    virtual BOOL ApplyLayoutRect(const RECT* rect);
    virtual SIZE MeasureDesiredSize(int width, int height);
    virtual SIZE MeasureDesiredSize(const RECT* container);
    BOOL IsLayoutDirty() const { return (attrBits_ & (kAttrLayoutDirty | kAttrChildrenDirty)) != 0; }
    // The window sizes itself to its content in either direction.
    BOOL IsWrapContentAny() const { return layoutParam_ && layoutParam_->IsWrapContent(kLayoutAny); }

    // Invalidation and painting.
    void Invalidate();
    void InvalidateArea(const RECT* rect);
    void AddDirtyRect(const RECT* rect, BOOL fromThis);
    void UpdateNow();
    IRenderTarget* AcquireRenderTarget(const RECT* rect, UINT mode, BOOL clientArea = TRUE);
    IRenderTarget* AcquireRegionRenderTarget(UINT mode, IRegion* region);
    void ReturnRenderTarget(IRenderTarget* target);
    void PaintTree(IRenderTarget* target, IRegion* region);
    void PaintTreeFrom(IRenderTarget* target, IRegion* region, int first, int end);
    void PaintSubtree(IRenderTarget* target, IRegion* region, int first, int end);
    void PaintBackground(IRenderTarget* target, const RECT* rect);
    void PaintForeground(IRenderTarget* target, const RECT* rect);
    void PaintForegroundInParent(IRenderTarget* target, const RECT* rect);
    void RedrawNonClient();
    virtual void PreparePaint(IRenderTarget* target, PaintState& state);
    virtual void FinishPaint(IRenderTarget* target, PaintState& state);
    void PreparePaintChain(IRenderTarget* target);
    virtual void RenderText(IRenderTarget* target, const wchar_t* text, int length, RECT* rect, UINT format);
    virtual void PaintFocus(IRenderTarget* target);
    void DrawFocusFrame(IRenderTarget* target, const RECT* rect);
    virtual BOOL UsesCache() const;
    virtual BOOL IsLayered() const { return (attrBits_ & kAttrLayered) != 0; }
    BOOL IsCacheDirty() const { return UsesCache() && (attrBits_ & kAttrCacheDirty) != 0; }
    IRenderTarget* GetCacheTarget() const { return cacheTarget_; }
    IRenderTarget* GetLayerRenderTarget();
    SWindow* GetLayeredAncestor();
    void UpdateCacheMode();
    void UpdateLayerMode();
    // The skin part of a state: 3 disabled, 2 pushed or checked, 1 hover, else 0.
    static int StatePart(DWORD state);

protected:
    // Attribute bits.
    enum : DWORD {
        kAttrVisible = 0x1,
        kAttrOwnDisabled = 0x2,
        kAttrDisplay = 0x4,
        kAttrClipClient = 0x8,
        kAttrMsgTransparent = 0x10,
        kAttrFocusable = 0x20,
        kAttrDrawFocusRect = 0x40,
        kAttrUpdateLocked = 0x80,
        kAttrCache = 0x100,
        kAttrCacheDirty = 0x200,
        kAttrLayered = 0x400,
        kAttrLayoutDirty = 0x800,
        kAttrChildrenDirty = 0x1000,
    };

    // The message table; derived windows put their entries first and continue with this one.
    virtual BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    virtual BOOL OnUnhandledMessage(UINT, WPARAM, LPARAM, LRESULT&) { return FALSE; }
    virtual void OnStateChanging(DWORD, DWORD) {}
    virtual void OnStateChanged(DWORD oldState, DWORD newState);

    LRESULT HandleCreate();
    void HandleDestroy();
    void HandleSize(UINT type, SIZE size);
    void HandleSetFocus();
    void HandleKillFocus();
    void HandleEnable(BOOL enable, UINT reason);
    void HandlePaint(IRenderTarget* target);
    BOOL HandleEraseBackground(IRenderTarget* target);
    void HandleShowWindow(BOOL show, UINT reason);
    void HandleNcPaint(IRenderTarget* target);
    void HandleLButtonDown(UINT flags, POINT point);
    void HandleLButtonUp(UINT flags, POINT point);
    void HandleRButtonDown(UINT flags, POINT point);
    LRESULT HandleMouseWheel(UINT message, WPARAM wParam, LPARAM lParam);
    void HandleMouseHover(UINT flags, POINT point);
    void HandleMouseLeave();
    void HandleScaleMessage(int scale);
    void HandleLanguageMessage();
    void HandleColorizeMessage(COLORREF colour);

    void PaintSelf(IRenderTarget* target);
    void PaintNonClient(IRenderTarget* target);

    void SetLayoutDirty();
    void SetChildrenDirty();
    void ClearLayoutDirty() { attrBits_ &= ~(kAttrLayoutDirty | kAttrChildrenDirty); }
    void SetAttrBit(DWORD bit, BOOL on) { attrBits_ = on ? attrBits_ | bit : attrBits_ & ~bit; }
    DWORD GetAttrBits() const { return attrBits_; }
    // The attributes of a style class; FALSE when no pool has it.
    void ApplyStyleClass(const TStringT<wchar_t>& className, BOOL loading);
    void ApplySkinAttr(ISkinObj*& slot, const TStringT<wchar_t>& name);
    HRESULT OfferToHelpers(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading);
    static IRenderFactory* RenderFactory();

    BOOL msgHandled_ = FALSE;
    RECT rect_{};
    SWND handle_;
    BOOL floating_ = FALSE;
    ISwndContainer* container_ = nullptr;
    SEventSet eventSet_;
    SRefPtr<ILayout> layout_;
    SRefPtr<ILayoutParam> layoutParam_;
    SWND owner_ = 0;
    SWindow* parent_ = nullptr;
    SWindow* firstChild_ = nullptr;
    SWindow* lastChild_ = nullptr;
    SWindow* nextSibling_ = nullptr;
    SWindow* prevSibling_ = nullptr;
    int childCount_ = 0;
    const MSG* currentMsg_ = nullptr;
    SwndStyle style_;
    STranslatedText text_;
    STranslatedText tipText_;
    TStringT<wchar_t> name_;
    int id_ = 0;
    int zOrder_ = 0;
    DWORD state_ = 0;
    DWORD attrBits_;
    SRefPtr<IRenderTarget> cacheTarget_;
    SRefPtr<IRenderTarget> layerTarget_;
    SRefPtr<IRegion> windowRegion_;
    ISkinObj* skin_ = nullptr;    // owned by the skin pool
    ISkinObj* ncSkin_ = nullptr;  // owned by the skin pool
    ULONG_PTR userData_ = 0;
    SLayoutSize maxWidth_;
    COLORREF colorize_ = 0;
    // The painting begun by AcquireRegionRenderTarget, until its target comes back.
    struct PaintTargetRecord {
        RECT box;
        UINT mode;
        SRefPtr<IRegion> region;
    };
    std::optional<PaintTargetRecord> paintTarget_;
    SRefPtr<IRegion> invalidRegion_;
    SRefPtr<IAttributeStorage> attributeStore_;

private:
    void UnlinkChild(SWindow* child);
    void RegisterBaseEvents();
    void LogFindChildFailure(const wchar_t* classTag, const wchar_t* name, int depth) const;
    SWindow* FindChild(int id, const wchar_t* name, int depth) const;
    SWindow* DeepestLastDescendant();
    int ResumeOrderAfter() const;
    void DropPaintTarget();
    void CreateIncludedChildren(pugi::xml_node include);
    void RecordAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value);
};

}  // namespace LOOM
