// Geometry and painting of the tab control's strip.
#include <algorithm>

#include "control/STabCtrl.h"

namespace LOOM {

namespace {

// The horizontal and the vertical bits of a text format.
constexpr UINT kHorzFormatBits = 0x8023;
constexpr UINT kVertFormatBits = 0x802c;

// Tabs in a side strip run downwards, so their step is the tab height; otherwise it is the width.
bool IsSideStrip(int pos) { return pos == STabCtrl::kStripLeft || pos == STabCtrl::kStripRight; }

}  // namespace

// A tab size that was never given (neither attribute nor tab skin) is no strip at all.
void STabCtrl::GetTitleRect(RECT* rect) const {
    *rect = GetClientArea();
    int width = std::max(0, Px(tabWidth_));
    int height = std::max(0, Px(tabHeight_));
    // The strip spans a full side of the client area: in one of 400 by 300, tabHeight 30 gives a
    // top strip of 400 by 30, and tabWidth 80 a left strip of 80 by 300.
    switch (stripPos_) {
    case kStripLeft: rect->right = rect->left + width; break;
    case kStripBottom: rect->top = rect->bottom - height; break;
    case kStripRight: rect->left = rect->right - width; break;
    default: rect->bottom = rect->top + height; break;
    }
}

// The client area without the strip, measured with the same clamped sizes as GetTitleRect, so the
// two must change together.
RECT STabCtrl::GetContentArea() const {
    RECT rect = GetClientArea();
    int width = std::max(0, Px(tabWidth_));
    int height = std::max(0, Px(tabHeight_));
    switch (stripPos_) {
    case kStripLeft: rect.left += width; break;
    case kStripBottom: rect.bottom -= height; break;
    case kStripRight: rect.right -= width; break;
    default: rect.top += height; break;
    }
    // A strip larger than the window would turn the rectangle inside out: a height of 20 with a 30
    // high top strip gives top 30 and bottom 20, so bottom is raised to 30 and the area is empty.
    if (rect.right < rect.left) rect.right = rect.left;
    if (rect.bottom < rect.top) rect.bottom = rect.top;
    return rect;
}

// TRUE means that the index exists, not that the tab can be seen: one wholly outside the strip
// yields an empty rectangle, which Paint skips.
BOOL STabCtrl::GetItemRect(int index, RECT* rect) const {
    if (index < 0 || index >= GetItemCount() || !rect) return FALSE;
    RECT strip;
    GetTitleRect(&strip);
    int width = std::max(0, Px(tabWidth_));
    int height = std::max(0, Px(tabHeight_));
    // With offset 10, tab width 80 and spacing 2, tab 2 of a top strip starts 10 + 2 * 82 = 174
    // pixels along.
    int along = Px(stripOffset_) + index * ((IsSideStrip(stripPos_) ? height : width) + Px(tabSpacing_));
    RECT tab{strip.left, strip.top, strip.left + width, strip.top + height};
    if (IsSideStrip(stripPos_)) OffsetRect(&tab, 0, along);
    else OffsetRect(&tab, along, 0);
    IntersectRect(rect, &tab, &strip);
    return TRUE;
}

// Selects the font and colour of state 0 and keeps the previous ones in state, which Paint hands
// to FinishPaint.
void STabCtrl::PreparePaint(IRenderTarget* target, PaintState& state) {
    if (IFont* font = style_.GetTextFont(0)) {
        IRenderObj* old = nullptr;
        target->SelectObject(font, &old);
        state.oldFont.Attach(old);
    }
    COLORREF colour = style_.GetTextColor(0);
    // 0xFFFFFF is treated as no colour given, here and in DrawItem, and leaves the target's colour
    // alone.
    if (colour != 0xFFFFFF) state.oldTextColor = target->SetTextColor(colour);
}

// Tabs are drawn clipped to the strip, then the frame of the content, and the focus rectangle
// last, on top of its tab. The clip has to be popped before the frame, which lies outside the
// strip.
void STabCtrl::Paint(IRenderTarget* target) {
    if (!target) return;
    PaintState state;
    PreparePaint(target, state);
    RECT strip;
    GetTitleRect(&strip);
    target->PushClipRect(&strip, RGN_AND);
    RECT previous{};
    for (int i = 0; i < GetItemCount(); ++i) {
        RECT tab;
        GetItemRect(i, &tab);
        if (IsRectEmpty(&tab)) continue;
        if (i > 0 && separatorSkin_) {
            // The separator fills the gap after the previous tab: one ending at 90 with spacing 2
            // gives a band from 90 to 92, as high as the tab.
            RECT band = tab;
            if (IsSideStrip(stripPos_)) {
                band.top = previous.bottom;
                band.bottom = band.top + Px(tabSpacing_);
            } else {
                band.left = previous.right;
                band.right = band.left + Px(tabSpacing_);
            }
            separatorSkin_->DrawPart(target, &band, 0);
        }
        // Selection wins over hover. The number picks the skin part, the font and the colour in
        // DrawItem.
        DrawItem(target, &tab, i, i == curSel_ ? 2 : (i == hover_ ? 1 : 0));
        previous = tab;
    }
    target->PopClip();
    if (frameSkin_) {
        RECT content = GetContentArea();
        frameSkin_->DrawPart(target, &content, 0);
    }
    RECT current;
    // Without a selection curSel_ is -1, GetItemRect returns FALSE and no focus frame is drawn.
    if (IsFocused() && IsFocusable() && (attrBits_ & kAttrDrawFocusRect) && GetItemRect(curSel_, &current)) {
        InflateRect(&current, -2, -2);
        DrawFocusFrame(target, &current);
    }
    FinishPaint(target, state);
}

// The font and colour of the state are swapped in for this tab and put back at the end, so they do
// not carry over to the next one.
void STabCtrl::DrawItem(IRenderTarget* target, const RECT* rect, int index, int state) {
    if (!rect || IsRectEmpty(rect)) return;
    STabPage* page = GetItem(index);
    if (!page) return;
    if (tabSkin_) tabSkin_->DrawPart(target, rect, state);
    IRenderObj* oldFont = nullptr;
    if (IFont* font = style_.GetTextFont(state)) target->SelectObject(font, &oldFont);
    COLORREF colour = style_.GetTextColor(state);
    COLORREF oldColour = colour != 0xFFFFFF ? target->SetTextColor(colour) : 0xFFFFFF;

    if (iconSkin_) {
        SIZE size = iconSkin_->GetPartSize();
        int left = rect->left + Px(iconX_);
        int top = rect->top + Px(iconY_);
        RECT icon{left, top, left + size.cx, top + size.cy};
        // An icon index of -1 lets the position pick the part: page 2 then shows icon 2.
        iconSkin_->DrawPart(target, &icon, page->GetIconIndex() == -1 ? index : page->GetIconIndex());
    }
    DrawTitle(target, rect, page->GetTitle(FALSE));

    if (oldFont) {
        target->SelectObject(oldFont);
        // oldFont is a plain pointer, so its reference is dropped by hand after the font is
        // selected again.
        oldFont->Release();
    }
    if (oldColour != 0xFFFFFF) target->SetTextColor(oldColour);
}

// Offsets of 1 or more in both directions put the text at that point; otherwise it is aligned
// within the tab.
void STabCtrl::DrawTitle(IRenderTarget* target, const RECT* rect, const TStringT<wchar_t>& title) {
    const wchar_t* text = title;
    int length = static_cast<int>(std::wcslen(text));
    if (length == 0) return;
    int textX = Px(textX_);
    int textY = Px(textY_);
    bool atPoint = textX >= 1 && textY >= 1;
    RECT area = *rect;
    UINT format = GetTextFormat();
    if (!atPoint) {
        // One positive offset with a negative partner moves one edge: textX -1 and textY 5 lower
        // the top by 5 and keep just the format bits in kHorzFormatBits.
        if (textX < 0 && textY > 0) {
            area.top += textY;
            format &= kHorzFormatBits;
        } else if (textX > 0 && textY < 0) {
            area.left += textX;
            format &= kVertFormatBits;
        }
    }
    if (textDir_ == 0) {
        if (atPoint) target->TextOut(rect->left + textX, rect->top + textY, text, length);
        else target->DrawText(text, length, &area, format);
        return;
    }
    // Vertical text: one character below another, as a column centred in the tab.
    SIZE column{0, 0};
    // The column is measured whole before its first character can be placed: three characters 16
    // high make 48, so in a 60 high tab it starts 6 below the top.
    for (int i = 0; i < length; ++i) {
        SIZE size{0, 0};
        target->MeasureText(text + i, 1, &size);
        column.cx = std::max(column.cx, size.cx);
        column.cy += size.cy;
    }
    int x = atPoint ? rect->left + textX : area.left + ((area.right - area.left) - column.cx) / 2;
    int y = atPoint ? rect->top + textY : area.top + ((area.bottom - area.top) - column.cy) / 2;
    for (int i = 0; i < length; ++i) {
        SIZE size{0, 0};
        target->MeasureText(text + i, 1, &size);
        // Narrow characters are centred on the column: one 8 wide in a column 12 wide moves right
        // by 2.
        target->TextOut(x + (column.cx - size.cx) / 2, y, text + i, 1);
        y += size.cy;
    }
}

}  // namespace LOOM
