// Painting of the tree control: the rows in view, each with its toggle, check box, icon and
// text, and the immediate repaint of one row.
#include <algorithm>

#include "control/ControlValues.h"
#include "control/STreeCtrl.h"

namespace LOOM {

namespace {

// Stands for "no colour set". Its top byte is zero, so opaque white, 0xFFFFFFFF, is a different
// value and can still be used as a real colour.
constexpr COLORREF kNoColour = 0xFFFFFF;

// Pushed wins over hover when both bits are set. The result is an offset within a group of three
// pictures, to which DrawItem adds the start of the group: an expanded toggle under the mouse
// gives 1 + 3 = 4.
int ButtonPart(UINT bits) {
    if (bits & STreeCtrl::kButtonPushed) return 2;
    return (bits & STreeCtrl::kButtonHover) ? 1 : 0;
}

// Without a toggle picture: a small framed box with a minus, and a plus when collapsed.
void DrawFallbackToggle(IRenderTarget* target, const RECT* column, BOOL expanded, UINT bits) {
    // The box is a square on the shorter side, centred across the column but kept at its top: a
    // column 20 wide and 16 high gives a side of 16 with 2 pixels free on the left.
    int side = std::min(column->right - column->left, column->bottom - column->top);
    RECT box{column->left + (column->right - column->left - side) / 2, column->top,
             0, column->top + side};
    box.right = box.left + side;
    target->FillSolidRect(&box, (bits & STreeCtrl::kButtonHover) ? 0xFFF8E8D8 : 0xFFFFFFFF);
    {
        ScopedPen frame(target, PS_SOLID, 0xFF909090, 1);
        if (frame.IsValid()) target->DrawRectangle(&box);
    }
    int mid = box.top + side / 2;
    RECT minus{box.left + 2, mid, box.right - 2, mid + 1};
    target->FillSolidRect(&minus, 0xFF303030);
    if (expanded) return;
    int centre = box.left + side / 2;
    RECT plus{centre, box.top + 2, centre + 1, box.bottom - 2};
    target->FillSolidRect(&plus, 0xFF303030);
}

}  // namespace

void STreeCtrl::Paint(IRenderTarget* target) {
    if (!target || IsUpdateLocked()) return;
    PaintState state;
    PreparePaint(target, state);
    RECT client = GetClientArea();
    POINT origin = GetViewOrigin();
    const int first = origin.y / itemHeight_;
    // Rounded up, plus one more because the first row may be partly scrolled out. With a height of
    // 100, rows of 20 and origin.y at 10, rows 0 to 5 are all partly or wholly in view: 5 + 1 = 6.
    const int rows = (client.bottom - client.top + itemHeight_ - 1) / itemHeight_ + 1;
    HSTREEITEM item = VisibleItemAt(first);
    for (int row = first; item && row < first + rows; ++row, item = GetNextVisibleItem(item)) {
        const TreeItem* record = Item(item);
        RECT rect;
        rect.left = client.left + indent_ * record->level - origin.x;
        rect.top = client.top + row * itemHeight_ - origin.y;
        rect.right = rect.left + GetItemWidth(record);
        rect.bottom = rect.top + itemHeight_;
        DrawItem(target, &rect, item);
    }
    FinishPaint(target, state);
}

void STreeCtrl::DrawItem(IRenderTarget* target, const RECT* rect, HSTREEITEM node) {
    const TreeItem* item = Item(node);
    if (!item) return;
    const bool selected = node == selected_;
    RECT client = GetClientArea();
    // The right edge stops at the client area, so that the ellipsis of a long text falls inside
    // the view and not beyond it.
    RECT content{rect->left + contentOffset_ + itemMargin_, rect->top, std::min(rect->right, client.right),
                 rect->bottom};
    COLORREF textColour = colorItemText_;
    if (selected) {
        if (content.right > content.left) {
            // The skin goes before the plain colour; with neither, a selected row differs only by
            // its text colour.
            if (itemSelSkin_) itemSelSkin_->DrawPart(target, &content, 0);
            else if (colorItemSelBkgnd_ != kNoColour) target->FillSolidRect(&content, colorItemSelBkgnd_);
        }
        textColour = colorItemSelText_;
    }
    if ((partMask_ & kMaskToggle) && item->hasChildren) {
        RECT box = toggleRect_;
        OffsetRect(&box, rect->left, rect->top);
        // Parts 0 to 2 show a collapsed item, 3 to 5 an expanded one.
        int part = ButtonPart(item->toggleState) + (item->collapsed ? 0 : 3);
        if (toggleSkin_) toggleSkin_->DrawPart(target, &box, part);
        else DrawFallbackToggle(target, &box, !item->collapsed, item->toggleState);
    }
    if (partMask_ & kMaskCheckBox) {
        RECT box = checkRect_;
        OffsetRect(&box, rect->left, rect->top);
        // Parts 0 to 2 are used for an unchecked box, 3 to 5 for state 1 and 6 to 8 for state 2.
        int part = ButtonPart(item->checkBoxState) + (item->checkState == 1 ? 3 : item->checkState == 2 ? 6 : 0);
        if (checkSkin_) {
            checkSkin_->DrawPart(target, &box, part);
        } else {
            // The fallback box gets a mark bit for state 1 only; state 2 is drawn over it as a
            // square inset by 4 pixels.
            DrawFallbackBox(target, &box, (item->checkBoxState & 3) | (item->checkState == 1 ? 0x4 : 0), false);
            if (item->checkState == 2) {
                RECT mark = box;
                InflateRect(&mark, -4, -4);
                target->FillSolidRect(&mark, 0xFF909090);
            }
        }
    }
    if (partMask_ & kMaskIcon) {
        // A selectedImage of -1 falls back to the normal image, and -1 there too leaves the icon
        // out.
        int image = (selected && item->selectedImage != -1) ? item->selectedImage : item->image;
        if (image != -1) {
            RECT box = iconRect_;
            OffsetRect(&box, rect->left, rect->top);
            iconSkin_->DrawPart(target, &box, image);
        }
    }
    if (item->text.IsEmpty()) return;
    // kNoColour in old also tells the end of the method that no colour was changed, so there is
    // nothing to put back.
    COLORREF old = textColour != kNoColour ? target->SetTextColor(textColour) : kNoColour;
    RECT text{content.left + itemMargin_, content.top, content.right, content.bottom};
    target->DrawText(item->text, item->text.GetLength(), &text, DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER);
    if (old != kNoColour) target->SetTextColor(old);
}

// Draws the row at once, without waiting for a paint message, and only when some of it lies in the
// client area. If no target can be had, the same area is invalidated instead.
void STreeCtrl::RedrawItem(HSTREEITEM item) {
    RECT rect;
    if (!item || !IsVisible(TRUE) || !GetItemRect(item, &rect)) return;
    RECT client = GetClientArea();
    RECT shown;
    if (!IntersectRect(&shown, &rect, &client)) return;
    IRenderTarget* target = AcquireRenderTarget(&shown, OLEDC_PAINTBKGND);
    if (!target) {
        InvalidateArea(&shown);
        return;
    }
    // DrawItem fills a background only for a selected row, so the old pixels must be erased first
    // or the new text would be drawn over the old.
    SendSwndMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(target));
    DrawItem(target, &rect, item);
    ReturnRenderTarget(target);
}

}  // namespace LOOM
