// The window element's XML loading and layout: creation with its subtree from a layout
// element (with includes of other resources), layout requests that travel up the tree,
// arrangement that travels down, placement, and the size a window wants.
#include <algorithm>
#include <cstdlib>

#include "SApplication.h"
#include "SLog.h"
#include "SWindow.h"
#include "SXml.h"
#include "SplitString.h"
#include "SNamedValueResolve.h"

namespace LOOM {

namespace {

// Means "no limit" for the space offered and "not known yet" for a size still to be computed.
constexpr int kUnbounded = 0x7FFFFF;
// Deeper nesting than any real layout has: a hostile document must not exhaust the stack.
constexpr int kMaxLoadDepth = 64;
// Stops a resource that includes itself, directly or through others.
constexpr int kMaxIncludeDepth = 16;

thread_local int gLoadDepth = 0;
thread_local int gIncludeDepth = 0;

// Counts a level for as long as the scope lasts, so every way out of the function takes it off
// again.
struct DepthGuard {
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    int& depth_;
};

// One measuring target for all windows, kept while its factory lives.
IRenderTarget* MeasuringTarget(IRenderFactory* factory) {
    thread_local SRefPtr<IRenderFactory> owner;
    thread_local SRefPtr<IRenderTarget> target;
    // A different factory, or a creation that failed last time, leads to a new attempt. If that
    // fails too the target stays null, and the caller measures without text.
    if (owner.Get() != factory || !target) {
        owner = factory;
        IRenderTarget* fresh = nullptr;
        if (!factory || !factory->CreateRenderTarget(&fresh, 0, 0)) fresh = nullptr;
        target.Attach(fresh);
    }
    if (target) {
        // Back to what a new target has: earlier measurements left their fonts selected.
        target->SelectDefaultObject(OT_FONT);
        target->SetTextColor(0);
    }
    return target;
}

}  // namespace

// Attributes come first, then WM_CREATE, the visibility, the children and last the layout request,
// so a window is created before its children. FALSE means that the window refused creation and was
// taken out of its parent; the caller must not go on using it.
BOOL SWindow::LoadXml(pugi::xml_node element) {
    if (element) {
        layoutParam_->Clear();
        // The layout is applied before the class and the rest because later attributes may be
        // meant for layout_. The class comes before the element's own attributes so that those can
        // override it.
        pugi::xml_attribute layout = XmlAttribute(element, L"layout");
        if (layout) {
            SetXmlUserData(layout, 1);
            ApplyAttribute(XmlName(layout), XmlValue(layout), TRUE);
        }
        pugi::xml_attribute styleClass = XmlAttribute(element, L"class");
        if (styleClass) {
            SetXmlUserData(styleClass, 1);
            ApplyAttribute(XmlName(styleClass), XmlValue(styleClass), TRUE);
        }
        LoadObjectXml(this, element);
        // The marks are taken off so that the same element can be loaded again.
        if (layout) SetXmlUserData(layout, 0);
        if (styleClass) SetXmlUserData(styleClass, 0);
        TStringT<wchar_t> text = XmlText(element);
        text.TrimBlank();
        // Runs after the attributes, so text inside the element replaces a text attribute, while
        // blank content leaves it alone.
        if (!text.IsEmpty()) text_.SetText(ResolveStringValue(text));
    }
    if (SendSwndMessage(WM_CREATE) != 0) {
        if (parent_) parent_->DeleteChild(this);
        return FALSE;
    }
    // The hidden and disabled states are inherited without touching the window's own bits, and
    // reason 1 below keeps it so. The child therefore comes back when its parent is shown or
    // enabled.
    if (parent_) state_ |= parent_->state_ & (WndState_Invisible | WndState_Disable);
    SendSwndMessage(WM_SHOWWINDOW, !(state_ & WndState_Invisible), 1);
    CreateChildrenFromXml(element);
    RequestLayout(this, TRUE);
    return TRUE;
}

BOOL SWindow::CreateChildrenFromXml(pugi::xml_node element) {
    if (!element) return TRUE;
    // LoadXml of each child comes back here one level deeper. At the limit only the deeper part is
    // dropped, and TRUE lets the windows above it finish loading.
    if (gLoadDepth >= kMaxLoadDepth) {
        LOOM_LOG(kLogError, "LOOM::SWindow::CreateChildrenFromXml", "layout nested deeper than %d levels: rest skipped",
                 kMaxLoadDepth);
        return TRUE;
    }
    DepthGuard depth(gLoadDepth);
    SApplication* app = SApplication::GetSingletonPtr();
    for (pugi::xml_node node = element.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        TStringT<wchar_t> tag = XmlName(node);
        if (AttributeNameIs(tag, L"include")) {
            CreateIncludedChildren(node);
            continue;
        }
        if (GetXmlUserData(node) != 0 || !app) continue;
        SWindow* child = app->CreateWindowByTag(tag);
        if (!child) continue;
        // The child must be in the tree before it loads: LoadXml reads the parent's state and,
        // when creation is refused, removes the child through parent_.
        InsertChild(child);
        child->LoadXml(node);
    }
    return TRUE;
}

// The included elements become direct children of this window, with no window in between. A src of
// one part is a name of type LAYOUT; with two parts the type comes first.
void SWindow::CreateIncludedChildren(pugi::xml_node include) {
    SApplication* app = SApplication::GetSingletonPtr();
    if (!app) return;
    SDynArray<TStringT<wchar_t>> parts;
    int count = SplitResourceRef(XmlValue(XmlAttribute(include, L"src")), parts);
    if (count != 1 && count != 2) return;
    TStringT<wchar_t> type = count == 2 ? parts[0] : TStringT<wchar_t>(L"LAYOUT");
    TStringT<wchar_t> name = parts[count - 1];
    if (gIncludeDepth >= kMaxIncludeDepth) {
        LOOM_LOG(kLogError, "LOOM::SWindow::CreateChildrenFromXml",
                 "include of %S:%S nested deeper than %d levels (cyclic?): skipped",
                 static_cast<const wchar_t*>(type), static_cast<const wchar_t*>(name), kMaxIncludeDepth);
        return;
    }
    DepthGuard depth(gIncludeDepth);
    SXmlDoc doc;
    if (!app->LoadXmlResource(doc, name, type)) return;
    CreateChildrenFromXml(XmlChild(doc, L"include"));
}

// Layout.

void SWindow::SetLayoutDirty() { attrBits_ = (attrBits_ | kAttrLayoutDirty) & ~kAttrChildrenDirty; }

// The two dirty bits are never set together: a full arrangement covers the children as well, so
// the weaker bit is not added to the stronger one.
void SWindow::SetChildrenDirty() {
    if (!(attrBits_ & kAttrLayoutDirty)) attrBits_ |= kAttrChildrenDirty;
}

// Travels up to the root, and each level tells the next whether its own size may change. If a
// label in a fixed-size, displayed panel asks, the panel is marked by the label's answer but
// passes FALSE on, so a grandparent with fixed sides only gets the children bit and keeps its
// arrangement.
void SWindow::RequestLayout(SWindow* source, BOOL sourceResizable) {
    if (sourceResizable) {
        SetLayoutDirty();
    } else if (!(attrBits_ & kAttrLayoutDirty)) {
        if (source == this || IsWrapContentAny()) SetLayoutDirty();
        else SetChildrenDirty();
    }
    if (parent_) parent_->RequestLayout(source, IsWrapContentAny() || !(attrBits_ & kAttrDisplay));
}

// A full arrangement places the children anew, floating ones last and against the content area.
// With only the children bit, positions stay and the walk goes down to the dirty ones. The bits
// are left set; UpdateLayout and ApplyLayoutRect clear them.
void SWindow::ArrangeChildren() {
    if (attrBits_ & kAttrLayoutDirty) {
        layout_->ArrangeChildren(this);
        RECT content = GetContentArea();
        for (SWindow* child = firstChild_; child; child = child->nextSibling_) {
            if (!child->floating_) continue;
            child->UpdateFloatingPosition(&content);
            child->UpdateLayout();
        }
    } else if (attrBits_ & kAttrChildrenDirty) {
        for (SWindow* child = NextLayoutChild(nullptr); child; child = NextLayoutChild(child)) child->UpdateLayout();
    }
}

void SWindow::UpdateLayout() {
    if (!IsLayoutDirty()) return;
    ArrangeChildren();
    ClearLayoutDirty();
}

BOOL SWindow::ApplyLayoutRect(const RECT* rect) {
    if (EqualRect(rect, &rect_) && !IsLayoutDirty()) return FALSE;
    if (!EqualRect(rect, &rect_)) {
        // A new rectangle needs the full arrangement; with only the children bit set, the children
        // would keep their old places.
        SetLayoutDirty();
        // Called before and after the change, so that both the area left behind and the new one
        // are repainted.
        InvalidateArea(nullptr);
        rect_ = *rect;
        // An inverted rectangle collapses to zero size: left 10 and right 5 become 10 and 10.
        if (rect_.right < rect_.left) rect_.right = rect_.left;
        if (rect_.bottom < rect_.top) rect_.bottom = rect_.top;
        InvalidateArea(nullptr);
        SendSwndMessage(WM_NCCALCSIZE, 0, 0);
    }
    ArrangeChildren();
    RECT client = GetClientArea();
    SendSwndMessage(WM_SIZE, 0, MAKELPARAM(client.right - client.left, client.bottom - client.top));
    ClearLayoutDirty();
    return TRUE;
}

// A negative side means "up to this much, but wrap": with width -200, a match-parent window is
// measured as wrap-content inside 200 pixels. The layout parameters are changed only for the
// measurement and put back before returning.
SIZE SWindow::MeasureDesiredSize(int width, int height) {
    bool horz = width < 0 && layoutParam_->IsMatchParent(kLayoutHorz);
    bool vert = height < 0 && layoutParam_->IsMatchParent(kLayoutVert);
    if (horz) layoutParam_->SetWrapContent(kLayoutHorz);
    if (vert) layoutParam_->SetWrapContent(kLayoutVert);
    RECT container{0, 0, std::abs(width), std::abs(height)};
    SIZE size = MeasureDesiredSize(&container);
    if (horz) layoutParam_->SetMatchParent(kLayoutHorz);
    if (vert) layoutParam_->SetMatchParent(kLayoutVert);
    return size;
}

SIZE SWindow::MeasureDesiredSize(const RECT* container) {
    int available[2] = {kUnbounded, kUnbounded};
    if (container) {
        available[0] = container->right - container->left;
        available[1] = container->bottom - container->top;
    }
    int scale = GetScale();
    int size[2];
    for (int dir = kLayoutHorz; dir <= kLayoutVert; ++dir) {
        if (layoutParam_->HasExplicitSize(dir)) size[dir] = layoutParam_->GetExplicitSize(dir).ToPixels(scale);
        else if (layoutParam_->IsMatchParent(dir)) size[dir] = available[dir];
        else size[dir] = kUnbounded;
    }
    // With both sides known there is no need to measure text or children.
    if (size[0] != kUnbounded && size[1] != kUnbounded) return SIZE{size[0], size[1]};

    RECT padding = style_.GetPadding();
    RECT margin = style_.GetMarginRect();
    // The low four bits hold DT_CENTER, DT_RIGHT, DT_VCENTER and DT_BOTTOM; alignment has no place
    // in a size calculation.
    UINT format = style_.GetTextFormat() & ~0xFu;
    // A wrapping width is limited by maxWidth_, where -1 means no limit and no line breaks. With a
    // maximum of 200 and padding of 10 on each side, the text breaks at 180.
    int limit = layoutParam_->IsWrapContent(kLayoutHorz) ? maxWidth_.ToPixels(scale) : size[0];
    if (limit == -1) {
        limit = kUnbounded;
    } else {
        limit -= padding.left + padding.right;
        format |= DT_WORDBREAK;
    }
    SIZE text{0, 0};
    if (IRenderTarget* measure = MeasuringTarget(RenderFactory())) {
        PreparePaintChain(measure);
        TStringT<wchar_t> translated = GetWindowText(FALSE);
        // At least 10 wide, because padding larger than the limit would make the width negative.
        RECT rect{0, 0, std::max(limit, 10), size[1]};
        RenderText(measure, translated, translated.GetLength(), &rect, format | DT_CALCRECT);
        text.cx = rect.right - rect.left;
        text.cy = rect.bottom - rect.top;
    }
    SIZE children{0, 0};
    layout_->MeasureChildren(&children, this, available[0], available[1]);
    if (layoutParam_->IsWrapContent(kLayoutHorz)) {
        // Text and children share the same area, so the larger one counts: text 80, children 60,
        // margins 2+2 and padding 5+5 give 94.
        size[0] = std::max(text.cx, children.cx) + margin.left + margin.right + padding.left + padding.right;
    }
    if (layoutParam_->IsWrapContent(kLayoutVert)) {
        size[1] = std::max(text.cy, children.cy) + margin.top + margin.bottom + padding.top + padding.bottom;
    }
    return SIZE{size[0], size[1]};
}

}  // namespace LOOM
