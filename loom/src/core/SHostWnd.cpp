/*
 * Carries a tree of SWindow objects in one native window and builds it from an XML layout.
 * OnCreate prepares the drawing objects and the tooltip and loads the layout; InitFromLayoutXml
 * then applies it in a fixed order: pools, host attributes, native styles, child tree, size and
 * finally the init event. Afterwards layout requests only mark the tree dirty until UpdateLayout
 * runs, and a root that changes size takes the native window with it through RootSized.
 */
#include "SHostWnd.h"

#include <cwchar>

#include "IToolTip.h"
#include "SApplication.h"
#include "SSkinPool.h"
#include "SSkinPoolMgr.h"
#include "SStylePool.h"
#include "SXml.h"
#include "ScreenBound.h"
#include "SplitString.h"

namespace LOOM {

namespace {

constexpr DWORD kDefaultHostStyle = 0x02010000;  // WS_CLIPCHILDREN | WS_MAXIMIZEBOX as the system counts
constexpr DWORD kSizeFlags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;

SApplication* App() { return SApplication::GetSingletonPtr(); }

// A requested size replaces the attribute; without one the attribute counts, and nothing
// usable means "as large as the content".
int ResolveHostSize(int requested, const SLayoutSize& attribute, int scale) {
    // The result is in pixels, or -1 for "measure the content", which SizeToLayout replaces with
    // the desired size.
    if (requested != 0) return requested;
    const int px = attribute.ToPixels(scale);
    return px <= 0 ? -1 : px;
}

}  // namespace

// A null layout reference becomes an empty string, which OnCreate takes as "no layout".
SHostWnd::SHostWnd(const wchar_t* layoutRef)
    : CSimpleWnd(nullptr), dummyWnd_(this), layoutRef_(layoutRef ? layoutRef : L""),
      stylePool_(MakeRef<SStylePool>()), skinPool_(MakeRef<SSkinPool>()) {
    SetContainer(this);
    GetEventSet()->RegisterEvent(EventInit::EventID, EventInit::StaticClassTag());
    GetEventSet()->RegisterEvent(EventExit::EventID, EventExit::StaticClassTag());
}

SHostWnd::~SHostWnd() {
    // The pools are withdrawn from the managers before the references to them are dropped. A
    // manager may already be gone when the application shuts down, hence the checks.
    if (SStylePoolMgr* styles = SStylePoolMgr::GetSingletonPtr()) styles->PopStylePool(stylePool_);
    if (SSkinPoolMgr* skins = SSkinPoolMgr::GetSingletonPtr()) skins->RemovePool(skinPool_);
    skinPool_.Reset();
    stylePool_.Reset();
    cache_ = nullptr;
    hostInvalid_ = nullptr;
    caret_ = nullptr;
    pendingRepaints_.Clear();
    pendingPresents_.Clear();
}

BOOL SHostWnd::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"hostwnd") == 0) || SwndContainerImpl::IsClassName(name);
}

HWND SHostWnd::Create(HWND owner, DWORD style, DWORD exStyle, int x, int y, int width, int height) {
    // A second call returns the existing window and ignores its arguments.
    if (GetHwnd()) return GetHwnd();
    HWND hwnd = CSimpleWnd::Create(L"HOSTWND", style, exStyle, x, y, width, height, owner, nullptr);
    // By now the layout has been loaded during creation and has given the window its real size,
    // which centring needs.
    if (hwnd && (width == 0 || height == 0)) CenterOnOwner(owner);
    return hwnd;
}

HWND SHostWnd::Create(HWND owner, int x, int y, int width, int height) {
    return Create(owner, kDefaultHostStyle, 0, x, y, width, height);
}

LRESULT SHostWnd::OnCreate(const CREATESTRUCTW* create) {
    SApplication* app = App();
    IRenderFactory* factory = app ? app->GetRenderFactory() : nullptr;
    if (factory) {
        IRenderTarget* target = nullptr;
        if (factory->CreateRenderTarget(&target, 0, 0)) cache_.Attach(target);
        IRegion* region = nullptr;
        if (factory->CreateRegion(&region)) hostInvalid_.Attach(region);
    }
    if (IToolTipFactory* tips = app ? app->GetToolTipFactory() : nullptr) {
        tooltip_ = tips->CreateToolTip(GetHwnd());
        SMessageLoop* loop = GetMessageLoop();
        // As a message filter the tooltip sees messages before they are dispatched.
        if (tooltip_ && loop) loop->AddMessageFilter(tooltip_);
    }
    SetContainer(this);
    if (layoutRef_.IsEmpty() || !app) return 0;
    SDynArray<TStringT<wchar_t>> parts;
    // A reference that splits into two parts names type and resource; any other is taken whole as
    // the name of a LAYOUT resource.
    TStringT<wchar_t> type = L"LAYOUT";
    TStringT<wchar_t> name = layoutRef_;
    if (SplitResourceRef(layoutRef_, parts) == 2) {
        type = parts[0];
        name = parts[1];
    }
    SXmlDoc doc;
    // A layout that cannot be loaded leaves the window empty; the window itself is fine.
    if (app->LoadXmlResource(doc, name, type)) InitFromLayoutXml(XmlChild(doc, L"LOOM"), create->cx, create->cy);
    return 0;
}

// Applies a layout to the existing native window. It can run more than once, through OnCreate and
// later LoadXml, so what an earlier layout registered is removed first.
BOOL SHostWnd::InitFromLayoutXml(pugi::xml_node element, int width, int height) {
    if (!element || !GetHwnd()) return FALSE;
    SendSwndMessage(WM_DESTROY);

    if (SStylePoolMgr* styles = SStylePoolMgr::GetSingletonPtr()) {
        // A pool with entries was pushed by an earlier layout. It is withdrawn before refilling,
        // otherwise the manager would be given it twice.
        if (stylePool_->GetMap()->GetCount() != 0) {
            stylePool_->RemoveAll();
            styles->PopStylePool(stylePool_);
        }
        // The pools are filled and pushed before the child tree is loaded, so the layout's own
        // styles and skins are registered by then. An empty pool is not pushed.
        stylePool_->Init(XmlChild(element, L"style"));
        if (stylePool_->GetMap()->GetCount() != 0) styles->PushStylePool(stylePool_);
    }
    if (SSkinPoolMgr* skins = SSkinPoolMgr::GetSingletonPtr()) {
        if (skinPool_->GetMap()->GetCount() != 0) {
            skinPool_->RemoveAll();
            skins->RemovePool(skinPool_);
        }
        skinPool_->LoadSkins(XmlChild(element, L"skin"));
        if (skinPool_->GetMap()->GetCount() != 0) skins->PushSkinPool(skinPool_);
    }

    attr_.Init();
    LoadObjectXml(&attr_, element);
    // Reads attr_, so it has to follow LoadObjectXml.
    ApplyNativeStyles();
    ::SetWindowTextW(GetHwnd(), attr_.GetTitle());
    ApplyLayering();
    if (attr_.GetSmallIcon()) ::SendMessageW(GetHwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(attr_.GetSmallIcon()));
    if (attr_.GetBigIcon()) ::SendMessageW(GetHwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(attr_.GetBigIcon()));

    // The qualified call is needed: this class's own LoadXml leads back into InitFromLayoutXml.
    SWindow::LoadXml(XmlChild(element, L"root"));
    InvalidateWndTreeZorder();
    BuildWndTreeZorder();
    SizeToLayout(width, height);

    // Fired last, so that handlers find the complete tree at its final size.
    EventInit init(this);
    FireEvent(&init);
    return TRUE;
}

// Adds style bits derived from the attributes to those the window has; nothing is removed.
void SHostWnd::ApplyNativeStyles() {
    DWORD style = static_cast<DWORD>(::GetWindowLongW(GetHwnd(), GWL_STYLE));
    DWORD exStyle = static_cast<DWORD>(::GetWindowLongW(GetHwnd(), GWL_EXSTYLE));
    style |= attr_.IsResizable() ? (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX) : WS_MINIMIZEBOX;
    if (attr_.IsAppWnd()) {
        style |= WS_SYSMENU;
        exStyle |= WS_EX_APPWINDOW;
    } else if (attr_.IsToolWindow()) {
        exStyle |= WS_EX_TOOLWINDOW;
    }
    // A style given in the layout replaces the derived bits. WS_VISIBLE is left out of it, so
    // loading a layout does not mark a hidden window as visible.
    const DWORD addStyle = attr_.GetWndStyle() ? (attr_.GetWndStyle() & ~WS_VISIBLE) : style;
    const DWORD addExStyle = attr_.GetWndStyleEx() ? attr_.GetWndStyleEx() : (exStyle | (attr_.GetFlags() & WS_EX_LAYERED));
    ModifyStyle(0, addStyle);
    ModifyStyleEx(0, addExStyle);
}

// Sets up layering in one of three ways: translucent, already layered, or opaque style with an
// alpha below 0xFF. The style must be set before SetLayeredWindowAttributes, which fails on a
// window without it.
void SHostWnd::ApplyLayering() {
    if (attr_.IsTranslucent()) {
        ModifyStyleEx(0, WS_EX_LAYERED);
        // The helper window is created once and kept when another layout is loaded. With alpha 0
        // it is shown but cannot be seen.
        if (!dummyWnd_.GetHwnd()) {
            dummyWnd_.Create(L"LOOM_DUMMY_WND", WS_POPUP, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, 0, 0, 10, 10, GetHwnd(),
                             nullptr);
            if (HWND dummy = dummyWnd_.GetHwnd()) {
                dummyWnd_.ModifyStyleEx(0, WS_EX_LAYERED);
                ::SetLayeredWindowAttributes(dummy, 0, 0, LWA_ALPHA);
                ::ShowWindow(dummy, SW_SHOWNOACTIVATE);
            }
        }
    } else if (::GetWindowLongW(GetHwnd(), GWL_EXSTYLE) & WS_EX_LAYERED) {
        ::SetLayeredWindowAttributes(GetHwnd(), 0, attr_.GetAlpha(), LWA_ALPHA);
    } else if (attr_.GetAlpha() != 0xFF) {
        ModifyStyleEx(0, WS_EX_LAYERED);
        ::SetLayeredWindowAttributes(GetHwnd(), 0, attr_.GetAlpha(), LWA_ALPHA);
    }
}

// Gives the native window its first size and lays out the root in it. Zero for a side means that
// the layout decides.
void SHostWnd::SizeToLayout(int width, int height) {
    int size[2] = {ResolveHostSize(width, attr_.GetWidth(), scale_), ResolveHostSize(height, attr_.GetHeight(), scale_)};
    // The requested size is stored as the attribute, so that a later UpdateLayout keeps it.
    if (width != 0) attr_.SetWidth(SLayoutSize(static_cast<float>(width), SLayoutSize::px));
    if (height != 0) attr_.SetHeight(SLayoutSize(static_cast<float>(height), SLayoutSize::px));
    if (size[0] <= 0 || size[1] <= 0) {
        const SIZE desired = MeasureDesiredSize(size[0], size[1]);
        // The native window follows the root only when a side was left to the content.
        GetEventSet()->SubscribeEvent(EventSwndSize::EventID, MemberFunctionSlot<SHostWnd, EventArgs>(&SHostWnd::RootSized, this));
        if (attr_.GetWidth().IsWrapContent() || size[0] == -1) attr_.ClearHorizontalMargins();
        if (attr_.GetHeight().IsWrapContent() || size[1] == -1) attr_.ClearVerticalMargins();
        // With a requested width of 300 and no usable height, size is {300, -1}; if the content
        // then wants 120, the window becomes 300 by 120.
        if (size[0] == -1) size[0] = desired.cx;
        if (size[1] == -1) size[1] = desired.cy;
    }
    // No window is larger than the screen, whatever its layout asks for.
    size[0] = BoundToScreen(size[0], ScreenAxis::kWidth, "a window's width");
    size[1] = BoundToScreen(size[1], ScreenAxis::kHeight, "a window's height");
    ::SetWindowPos(GetHwnd(), nullptr, 0, 0, size[0], size[1], kSizeFlags);
    // The root gets the real client area, which is smaller than the window if there is a frame.
    RECT client{};
    ::GetClientRect(GetHwnd(), &client);
    ApplyLayoutRect(&client);
    // Everything will be painted, so the areas collected so far are dropped.
    needFullRepaint_ = TRUE;
    needRepaint_ = TRUE;
    if (hostInvalid_) hostInvalid_->Clear();
}

// Adapts the BOOL result to the bool that the event slot expects.
bool SHostWnd::RootSized(EventArgs* args) { return OnRootSize(args) != FALSE; }

BOOL SHostWnd::OnRootSize(EventArgs*) {
    // While inSize_ is set the native window is left alone, so the two sizes do not chase each
    // other.
    if (inSize_ || !GetHwnd()) return TRUE;
    // The root's client area is the native one, which has not grown yet; the root's own
    // rectangle has the new size.
    const RECT rc = SWindow::GetWindowRect();
    ::SetWindowPos(GetHwnd(), nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top, kSizeFlags);
    return TRUE;
}

BOOL SHostWnd::HandleEvent(EventArgs*) { return FALSE; }

BOOL SHostWnd::LoadXml(pugi::xml_node element) {
    // Loading a new layout keeps the current size; an empty rectangle gives 0 and thereby the
    // layout's own size.
    const RECT rc = SWindow::GetWindowRect();
    return InitFromLayoutXml(element, rc.right - rc.left, rc.bottom - rc.top);
}

RECT SHostWnd::GetClientArea() const {
    RECT rc{};
    if (GetHwnd()) ::GetClientRect(GetHwnd(), &rc);
    return rc;
}

// Does nothing unless the layout is dirty. A host with a side that wraps its content is measured
// and resized first, and then its children are laid out.
void SHostWnd::UpdateLayout() {
    if (!IsLayoutDirty()) return;
    if (!attr_.GetWidth().IsWrapContent() && !attr_.GetHeight().IsWrapContent()) {
        SWindow::UpdateLayout();
        return;
    }
    const int width = attr_.GetWidth().ToPixels(scale_);
    const int height = attr_.GetHeight().ToPixels(scale_);
    const SIZE desired = MeasureDesiredSize(width, height);
    // A specified side keeps its own value and the other takes the measured one.
    RECT rc{0, 0, attr_.GetWidth().IsSpecified() ? width : desired.cx,
            attr_.GetHeight().IsSpecified() ? height : desired.cy};
    ApplyLayoutRect(&rc);
    SWindow::UpdateLayout();
}

// Records that a layout is needed without doing it, and invalidates the area concerned.
void SHostWnd::RequestLayout(SWindow* source, BOOL sourceResizable) {
    if (!(GetAttrBits() & kAttrLayoutDirty)) {
        // A source that can change its size may change the host's as well, so the whole layout is
        // marked; otherwise marking the children is enough.
        if (source == this || sourceResizable) {
            SetLayoutDirty();
        } else {
            SetChildrenDirty();
        }
    }
    if (!source || !source->IsVisible(TRUE)) return;
    // A source that has not been laid out yet has an empty rectangle, so the nearest ancestor with
    // an area is repainted instead.
    for (SWindow* w = source; w; w = w->GetParent()) {
        RECT rc = w->GetWindowRect();
        if (!IsRectEmpty(&rc)) {
            InvalidateArea(&rc);
            break;
        }
    }
}

// Sizes are converted with the new scale at the next UpdateLayout; here the layout is only marked
// and the old area invalidated.
void SHostWnd::ApplyScale(int scale) {
    scale_ = scale;
    SetLayoutDirty();
    RECT rc = SWindow::GetWindowRect();
    InvalidateArea(&rc);
}

int SHostWnd::RetranslateTexts() {
    attr_.RetranslateTitle();
    if (GetHwnd()) ::SetWindowTextW(GetHwnd(), attr_.GetTitle());
    return 3;
}

SMessageLoop* SHostWnd::GetMessageLoop() {
    SApplication* app = App();
    return app ? app->GetMessageLoop() : nullptr;
}

BOOL SHostWnd::ReleaseSwndCapture() {
    if (!SwndContainerImpl::ReleaseSwndCapture()) return FALSE;
    // The native capture is released only if this window still holds it, since another window may
    // have taken it.
    if (GetHwnd() && ::GetCapture() == GetHwnd()) {
        ::ReleaseCapture();
        // The posted mouse move tells the tree what lies under the cursor now, without waiting for
        // real movement. The casts keep negative coordinates intact: -5 travels as 0xFFFB and
        // reads back as a signed 16-bit -5.
        POINT pt{};
        ::GetCursorPos(&pt);
        ::ScreenToClient(GetHwnd(), &pt);
        ::PostMessageW(GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
    }
    return TRUE;
}

SWND SHostWnd::SetSwndCapture(SWND window) {
    // The native capture keeps mouse input coming while the cursor is outside the window; the
    // container then records which child it belongs to.
    if (GetHwnd()) ::SetCapture(GetHwnd());
    return SwndContainerImpl::SetSwndCapture(window);
}

BOOL SHostWnd::AddTimelineHandler(ITimelineHandler* handler) {
    if (!SwndContainerImpl::AddTimelineHandler(handler)) return FALSE;
    // The first handler starts the timer that all handlers share. It is not started while the
    // window is minimised.
    if (GetTimelineHandlerCount() == 1 && !::IsIconic(GetHwnd())) StartTimelineTimer();
    return TRUE;
}

// One timer message stands for several timeline ticks, so the interval is the tick length times
// that number.
void SHostWnd::StartTimelineTimer() { StartTimer(kTimerTimeline, kTimelinePeriodMs * kTimelineTicksPerTimer); }

BOOL SHostWnd::RemoveTimelineHandler(ITimelineHandler* handler) {
    if (!SwndContainerImpl::RemoveTimelineHandler(handler)) return FALSE;
    // The shared timer stops with the last handler.
    if (GetTimelineHandlerCount() == 0) StopTimer(kTimerTimeline);
    return TRUE;
}

}  // namespace LOOM
