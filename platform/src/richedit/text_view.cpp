// Where the text lies in the host: the view inside the client rectangle, scrolling, the
// caret, the scroll bars, and drawing.
#include <windows.h>

#include <algorithm>

#include "layout_paint.h"
#include "text_engine.h"
#include "text_services.h"

namespace platform_richedit {

namespace {

constexpr int kBarHorz = 0;
constexpr int kBarVert = 1;
// These are the values of SB_LINEUP to SB_BOTTOM. The horizontal codes (SB_LINELEFT and so on)
// share the same numbers, so one switch in OnScroll serves both bars.
constexpr int kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kThumbPosition = 4, kThumbTrack = 5,
              kTop = 6, kBottom = 7;

// Rectangles that do not overlap come out inverted, with right below left or bottom above top, so
// test the result with IsEmpty before drawing with it.
RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

RECT TextServices::ViewRect() const {
    RECT client{};
    host_->TxGetClientRect(&client);
    RECT inset{};
    host_->TxGetViewInset(&inset);
    // The inset comes in HIMETRIC, converted from whole pixels by the host: rounding to the
    // nearest pixel gives them back exactly.
    auto px = [](LONG himetric, int dpi) {
        // Widened first so that the product cannot overflow. At 96 dpi one pixel arrives as 26: 26
        // * 96 = 2496, plus 1270 is 3766, and divided by 2540 that is 1. Negative insets round by
        // magnitude, because integer division cuts towards zero and would turn -26 into 0.
        const long long scaled = static_cast<long long>(himetric) * dpi;
        return static_cast<LONG>(scaled >= 0 ? (scaled + 1270) / 2540 : -((-scaled + 1270) / 2540));
    };
    TextServices* self = const_cast<TextServices*>(this);
    const int dpiX = self->LogPixels(false), dpiY = self->LogPixels(true);
    RECT view{client.left + px(inset.left, dpiX), client.top + px(inset.top, dpiY), client.right - px(inset.right, dpiX),
              client.bottom - px(inset.bottom, dpiY)};
    if (view.right < view.left) view.right = view.left;
    // A single line taller than the view is centred by negative insets: keep the view as given.
    return view;
}

// Lays the text out only when it is marked dirty, was never built or the wrap width differs, so a
// resized view is noticed at the next call without anyone marking it. When Build fails the dirty
// mark stays and the next call tries again, which is why callers test built() before they use the
// layout.
void TextServices::EnsureLayout() {
    const RECT view = ViewRect();
    const bool wrap = Has(TXTBIT_MULTILINE) && Has(TXTBIT_WORDWRAP);
    // -1 stands for no wrapping. A wrapping view of no width still gets 1, and the initial
    // layoutWidth_ of -2 matches neither case.
    const int width = wrap ? std::max<LONG>(1, view.right - view.left) : -1;
    if (!layoutDirty_ && layout_.built() && width == layoutWidth_) return;
    if (font_ == nullptr) RebuildFont();
    LayoutOptions options;
    options.font = font_;
    options.passwordChar = Has(TXTBIT_USEPASSWORD) ? passwordChar_ : 0;
    options.wrapWidth = width;
    options.align = paraFormat_.wAlignment == PFA_CENTER  ? PANGO_ALIGN_CENTER
                    : paraFormat_.wAlignment == PFA_RIGHT ? PANGO_ALIGN_RIGHT
                                                          : PANGO_ALIGN_LEFT;
    if (layout_.Build(text_, options)) {
        layoutDirty_ = false;
        layoutWidth_ = width;
    }
}

// The client point where the layout's own (0, 0) falls: add it to go from layout to client,
// subtract it to go back, as HitClient does. It reads the layout's measures, so EnsureLayout has
// to run first.
POINT TextServices::Origin() {
    const RECT view = ViewRect();
    const LONG viewW = view.right - view.left;
    LONG x = view.left - scrollX_ - layout_.left();
    // Lines narrower than the view are placed by the alignment; pango aligns them only
    // within the widest line.
    const LONG room = viewW - layout_.width() - 1;
    // In a view 200 wide a text 99 wide leaves room for 100 (one pixel is kept for the caret):
    // centred text moves by 50, right-aligned text by 100. Wrapped text is skipped, since its
    // layout was already aligned within the view's width.
    if (room > 0 && layoutWidth_ < 0) {
        if (paraFormat_.wAlignment == PFA_CENTER) x += room / 2;
        else if (paraFormat_.wAlignment == PFA_RIGHT) x += room;
    }
    return POINT{x, view.top - scrollY_};
}

size_t TextServices::HitClient(int x, int y) {
    platform_gdi::TextLock lock;
    EnsureLayout();
    // With no layout to search, the answer is the present caret position, so a click moves
    // nothing.
    if (!layout_.built()) return caret_;
    const POINT origin = Origin();
    return layout_.Hit(x - origin.x, y - origin.y);
}

void TextServices::ScrollCaretIntoView() {
    platform_gdi::TextLock lock;
    EnsureLayout();
    if (!layout_.built()) return;
    const RECT view = ViewRect();
    const LONG viewW = view.right - view.left, viewH = view.bottom - view.top;
    const RECT caret = layout_.CaretRect(caret_);
    const LONG contentW = layout_.width() + 1;
    const LONG left = caret.left - layout_.left();
    if (layoutWidth_ < 0) {
        // Jumps a quarter of the view further than needed, so that typing at the edge does not
        // scroll at each letter. With a view of 200, no scroll and the caret at 250, the scroll
        // becomes 250 - 200 + 1 + 50 = 101 and the caret shows at 149.
        if (left - scrollX_ >= viewW) scrollX_ = left - viewW + 1 + viewW / 4;
        if (left < scrollX_) scrollX_ = std::max<LONG>(0, left - viewW / 4);
        // Also pulls the view back after the text got shorter, so no empty space stays scrolled in
        // past its end.
        scrollX_ = std::max<LONG>(0, std::min<LONG>(scrollX_, std::max<LONG>(0, contentW - viewW)));
    } else {
        scrollX_ = 0;
    }
    if (Has(TXTBIT_MULTILINE)) {
        if (caret.bottom - scrollY_ > viewH) scrollY_ = caret.bottom - viewH;
        // Tested after the bottom edge so that it wins: of a caret taller than the view, the top
        // is shown.
        if (caret.top < scrollY_) scrollY_ = caret.top;
        scrollY_ = std::max<LONG>(0, std::min<LONG>(scrollY_, std::max<LONG>(0, layout_.height() - viewH)));
    } else {
        scrollY_ = 0;
    }
}

void TextServices::UpdateCaret() {
    if (!focused_ || !active_) return;
    RECT caret{};
    POINT origin{};
    {
        platform_gdi::TextLock lock;
        EnsureLayout();
        if (!layout_.built()) return;
        caret = layout_.CaretRect(caret_);
        origin = Origin();
    }
    // The lock is released by now, so the caret calls below reach the host without it. The caret
    // is created again only when its height differs from the last one made, and it stays hidden
    // while there is a selection.
    const int height = caret.bottom - caret.top;
    if (height != caretHeight_) {
        host_->TxCreateCaret(nullptr, 1, height);
        caretHeight_ = height;
    }
    host_->TxSetCaretPos(origin.x + caret.left, origin.y + caret.top);
    host_->TxShowCaret(HasSelection() ? FALSE : TRUE);
}

// Sends the host only what differs from the values last sent. Those start at -1, which no real
// maximum or position equals, so the first call sends both for each bar the host has. The range
// goes before the position, because a Windows scroll bar keeps its position within the range it
// has at that moment.
void TextServices::UpdateScrollBars() {
    LONG range[2], pos[2], page[2];
    BOOL enabled[2];
    TxGetHScroll(&range[0], &range[1], &pos[0], &page[0], &enabled[0]);
    LONG vrange[2];
    TxGetVScroll(&vrange[0], &vrange[1], &pos[1], &page[1], &enabled[1]);
    const DWORD bars[2] = {WS_HSCROLL, WS_VSCROLL};
    const LONG maxes[2] = {range[1], vrange[1]};
    for (int bar = 0; bar < 2; ++bar) {
        if (!(scrollBars_ & bars[bar])) continue;
        if (shownRange_[bar][1] != maxes[bar]) {
            shownRange_[bar][1] = maxes[bar];
            host_->TxSetScrollRange(bar == 0 ? kBarHorz : kBarVert, 0, static_cast<INT>(maxes[bar]), TRUE);
            const bool needed = enabled[bar] != FALSE;
            // With ES_DISABLENOSCROLL a bar that is not needed stays on view and the next call
            // greys it; otherwise it is hidden.
            host_->TxShowScrollBar(bar == 0 ? kBarHorz : kBarVert, needed || (scrollBars_ & ES_DISABLENOSCROLL) ? TRUE : FALSE);
            host_->TxEnableScrollBar(bar == 0 ? kBarHorz : kBarVert, needed ? 0 : 3);
        }
        if (shownPos_[bar] != pos[bar]) {
            shownPos_[bar] = pos[bar];
            host_->TxSetScrollPos(bar == 0 ? kBarHorz : kBarVert, static_cast<INT>(pos[bar]), TRUE);
        }
    }
}

void TextServices::Invalidate() {
    host_->TxInvalidateRect(nullptr, FALSE);
    host_->TxViewChange(TRUE);
}

// Scrolling comes first, because the caret and the bars are placed from the scroll offsets it
// settles. The layout is not marked dirty here: after a change that keeps the wrap width,
// layoutDirty_ must be set before this call, or the old layout is used.
void TextServices::Changed() {
    ScrollCaretIntoView();
    UpdateCaret();
    UpdateScrollBars();
    Invalidate();
}

bool TextServices::OnScroll(bool vertical, WPARAM wparam) {
    const int code = LOWORD(static_cast<DWORD>(wparam));
    const int thumb = static_cast<short>(HIWORD(static_cast<DWORD>(wparam)));
    LONG min = 0, max = 0, pos = 0, page = 0;
    BOOL enabled = FALSE;
    if (vertical) TxGetVScroll(&min, &max, &pos, &page, &enabled);
    else TxGetHScroll(&min, &max, &pos, &page, &enabled);
    LONG line = 0;
    {
        platform_gdi::TextLock lock;
        EnsureLayout();
        line = layout_.built() ? layout_.lineHeight() : 16;
    }
    if (!vertical) line = std::max<LONG>(1, line / 2);
    LONG next = pos;
    switch (code) {
        case kLineUp: next -= line; break;
        case kLineDown: next += line; break;
        // A page is at least one line, so a view lower than a line still moves.
        case kPageUp: next -= std::max<LONG>(line, page); break;
        case kPageDown: next += std::max<LONG>(line, page); break;
        case kThumbPosition:
        case kThumbTrack: next = thumb; break;
        case kTop: next = 0; break;
        case kBottom: next = max; break;
        // Other codes, such as SB_ENDSCROLL, leave the position and the display untouched.
        default: return false;
    }
    // The maximum is the last pixel, not the size: for a height of 500 and a view of 200 it is
    // 499, and the furthest position is 499 - 200 + 1 = 300, where the text's last row meets the
    // view's bottom.
    next = std::max<LONG>(0, std::min<LONG>(next, std::max<LONG>(0, max - page + 1)));
    if (vertical) scrollY_ = next;
    else scrollX_ = next;
    UpdateCaret();
    UpdateScrollBars();
    Invalidate();
    return true;
}

HRESULT TextServices::TxGetHScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) {
    LONG width = 0, view = 0;
    {
        platform_gdi::TextLock lock;
        EnsureLayout();
        // One pixel more than the text, so the caret fits after the last character;
        // ScrollCaretIntoView counts the same width.
        width = layout_.built() ? layout_.width() + 1 : 0;
        RECT r = ViewRect();
        view = r.right - r.left;
    }
    if (plMin) *plMin = 0;
    if (plMax) *plMax = std::max<LONG>(0, width - 1);
    if (plPos) *plPos = scrollX_;
    if (plPage) *plPage = view;
    if (pfEnabled) *pfEnabled = width > view ? TRUE : FALSE;
    return S_OK;
}

// Range, position and page are in pixels, not lines. Any output pointer may be null.
HRESULT TextServices::TxGetVScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) {
    LONG height = 0, view = 0;
    {
        platform_gdi::TextLock lock;
        EnsureLayout();
        height = layout_.built() ? layout_.height() : 0;
        RECT r = ViewRect();
        view = r.bottom - r.top;
    }
    if (plMin) *plMin = 0;
    if (plMax) *plMax = std::max<LONG>(0, height - 1);
    if (plPos) *plPos = scrollY_;
    if (plPage) *plPage = view;
    if (pfEnabled) *pfEnabled = height > view ? TRUE : FALSE;
    return S_OK;
}

HRESULT TextServices::TxDraw(DWORD dwDrawAspect, LONG, void*, DVTARGETDEVICE*, HDC hdcDraw, HDC, LPCRECTL lprcBounds,
                             LPCRECTL, LPRECT lprcUpdate, BOOL(CALLBACK*)(DWORD), DWORD, LONG) {
    if (dwDrawAspect != DVASPECT_CONTENT || hdcDraw == nullptr) return E_INVALIDARG;
    RECT client{};
    if (lprcBounds) client = RECT{lprcBounds->left, lprcBounds->top, lprcBounds->right, lprcBounds->bottom};
    else host_->TxGetClientRect(&client);
    TXTBACKSTYLE back = TXTBACK_TRANSPARENT;
    host_->TxGetBackStyle(&back);
    const COLORREF textColour = (charFormat_.dwEffects & CFE_AUTOCOLOR) ? host_->TxGetSysColor(COLOR_WINDOWTEXT)
                                                                        : (charFormat_.crTextColor & 0xFFFFFF);
    const COLORREF highlight = host_->TxGetSysColor(COLOR_HIGHLIGHT);
    const COLORREF highlightText = host_->TxGetSysColor(COLOR_HIGHLIGHTTEXT);
    const COLORREF window = host_->TxGetSysColor(COLOR_WINDOW);

    platform_gdi::TextLock lock;
    EnsureLayout();
    if (!layout_.built()) return E_FAIL;
    RECT clip = Intersect(client, ViewRect());
    if (lprcUpdate) clip = Intersect(clip, *lprcUpdate);
    if (back == TXTBACK_OPAQUE) {
        // The background covers the whole client area, insets included, while text is held to the
        // view. That is why the empty clip is tested only after this fill.
        RECT fill = lprcUpdate ? Intersect(client, *lprcUpdate) : client;
        HBRUSH brush = CreateSolidBrush(window);
        FillRect(hdcDraw, &fill, brush);
        DeleteObject(brush);
    }
    if (IsEmpty(clip)) return S_OK;
    const POINT origin = Origin();
    std::vector<RECT> selected;
    // An unfocused control still shows its selection unless the host set TXTBIT_HIDESELECTION.
    if (HasSelection() && (focused_ || !Has(TXTBIT_HIDESELECTION))) {
        for (RECT r : layout_.SelectionRects(SelMin(), SelMax())) {
            OffsetRect(&r, origin.x, origin.y);
            r = Intersect(r, clip);
            if (!IsEmpty(r)) selected.push_back(r);
        }
    }
    if (!selected.empty()) {
        HBRUSH brush = CreateSolidBrush(highlight);
        for (const RECT& r : selected) FillRect(hdcDraw, &r, brush);
        DeleteObject(brush);
    }
    // Only the paragraphs in the clip are drawn: a long text costs no more than a short one.
    layout_.ForEachVisible(clip.top - origin.y, clip.bottom - origin.y, [&](PangoLayout* paragraph, int x, int y) {
        // Each paragraph is drawn in the text colour first, then once more per selected rectangle
        // in the highlight colour, with that rectangle as the clip. The highlight fill above has
        // to come before both, or it would cover the letters.
        PaintLayout(hdcDraw, paragraph, origin.x + x, origin.y + y, textColour, clip, selected);
        for (const RECT& r : selected) PaintLayout(hdcDraw, paragraph, origin.x + x, origin.y + y, highlightText, r, {});
    });
    return S_OK;
}

}  // namespace platform_richedit
