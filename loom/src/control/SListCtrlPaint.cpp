// Painting of the report list: the rows in view under the header's columns, and the
// immediate repaint of one row.
#include <algorithm>

#include "control/ControlValues.h"
#include "control/SListCtrl.h"

namespace LOOM {

namespace {

// Works as a marker and is not drawn: where a colour equals it, DrawItem skips the fill or leaves
// the target's text colour as it was.
constexpr COLORREF kNoColour = 0xFFFFFF;

}  // namespace

void SListCtrl::Paint(IRenderTarget* target) {
    if (!target) return;
    PaintState state;
    PreparePaint(target, state);
    RECT list = GetListRect();
    target->PushClipRect(&list, RGN_AND);
    // itemHeight_ must not be zero here. With 20-pixel rows and vOffset_ at 30, first is 1 and
    // that row starts 10 pixels above the list, where the clip cuts it.
    const int first = vOffset_ / itemHeight_;
    // The extra row covers the part row that appears at the bottom when the offset is not a
    // multiple of the row height.
    const int last = std::min(GetItemCount(), first + GetCountPerPage(TRUE) + 1);
    for (int row = first; row < last; ++row) {
        RECT rect{list.left, list.top + row * itemHeight_ - vOffset_, list.right, 0};
        rect.bottom = rect.top + itemHeight_;
        DrawItem(target, &rect, row);
    }
    target->PopClip();
    FinishPaint(target, state);
}

// The caller has already applied the vertical scroll to rect; the horizontal scroll is applied
// here. The fill goes down first, then the item skin, then the cells, so each covers the one
// before.
void SListCtrl::DrawItem(IRenderTarget* target, const RECT* rect, int row) {
    if (row < 0 || row >= GetItemCount()) return;
    const ListRow& record = rows_[row];
    COLORREF fill = (row % 2 == 1 && colorItemBkgnd2_ != kNoColour) ? colorItemBkgnd2_ : colorItemBkgnd_;
    COLORREF text = colorText_;
    int skinPart = 0;
    if (record.selected) {
        skinPart = 2;
        // With an item skin the normal fill stays, and the skin part alone shows the state.
        // Selection is tested before hover, so a selected row under the mouse looks selected.
        if (!itemSkin_) fill = colorItemSelBkgnd_;
        text = colorSelText_;
    } else if (hotTrack_ && row == hover_) {
        skinPart = 1;
        if (!itemSkin_) fill = colorItemHotBkgnd_;
        text = colorSelText_;
    }
    if (fill != kNoColour) target->FillSolidRect(rect, fill);
    if (itemSkin_) itemSkin_->DrawPart(target, rect, skinPart);
    COLORREF oldText = text != kNoColour ? target->SetTextColor(text) : kNoColour;

    int x = rect->left + 4 - hOffset_;
    for (int column = 0; column < GetColumnCount(); ++column) {
        int width = header_->GetItemWidth(column);
        RECT cell{x, rect->top, x + width, rect->bottom};
        // Advancing before the tests keeps later columns in place when this one is skipped. With
        // rect->left 0, hOffset_ 100 and widths 80 and 120, column 0 spans -96 to -16 and is
        // skipped, and column 1 starts at -16.
        x += width;
        if (width <= 0 || cell.right <= rect->left || cell.left >= rect->right) continue;
        int left = cell.left;
        if (column == 0 && checkBox_) {
            SIZE box = SkinPartSize(checkSkin_, kFallbackBoxSize);
            RECT check{cell.left + 3, cell.top + (itemHeight_ - box.cy) / 2, 0, 0};
            check.right = check.left + box.cx;
            check.bottom = check.top + box.cy;
            if (checkSkin_) checkSkin_->DrawPart(target, &check, record.selected ? 4 : 0);
            else DrawFallbackBox(target, &check, record.selected ? 0x4 : 0, false);
            left = check.right + 6;
        }
        HeaderItem heading;
        heading.mask = SHDI_ORDER;
        header_->GetItem(column, &heading);
        // The sub-item is chosen by the heading's order, not by the loop counter, while the check
        // box stays with column 0.
        if (heading.order < 0 || heading.order >= GetColumnCount()) continue;
        const ListSubItem& sub = record.subItems[heading.order];
        bool icon = false;
        if (sub.image != -1 && iconSkin_) {
            SIZE size = iconSkin_->GetPartSize();
            RECT box;
            box.left = left + (iconX_ == -1 ? itemHeight_ / 6 : iconX_);
            box.top = rect->top + (iconY_ == -1 ? (itemHeight_ - size.cy) / 2 : iconY_);
            box.right = box.left + size.cx;
            box.bottom = box.top + size.cy;
            iconSkin_->DrawPart(target, &box, sub.image);
            left = box.right;
            icon = true;
        }
        if (!sub.text || sub.textLength == 0) continue;
        // A set textX_ counts from the cell's edge and ignores the check box and icon; -1 places
        // the text after them.
        RECT area{textX_ != -1 ? cell.left + textX_ : left + (icon ? itemHeight_ / 6 : 0), rect->top, cell.right,
                  rect->bottom};
        UINT format = DT_SINGLELINE | DT_END_ELLIPSIS;
        if (textY_ != -1) area.top += textY_;
        else format |= DT_VCENTER;
        target->DrawText(sub.text.get(), sub.textLength, &area, format);
    }
    if (oldText != kNoColour) target->SetTextColor(oldText);
}

void SListCtrl::RedrawItem(int row) {
    if (row < 0 || row >= GetItemCount() || !IsVisible(TRUE)) return;
    RECT list = GetListRect();
    RECT rect{list.left, list.top + row * itemHeight_ - vOffset_, list.right, 0};
    rect.bottom = rect.top + itemHeight_;
    RECT shown;
    // Only the part inside the list is acquired, but DrawItem gets the whole row rectangle, so a
    // row cut by the edge keeps its layout.
    if (!IntersectRect(&shown, &rect, &list)) return;
    IRenderTarget* target = AcquireRenderTarget(&shown, OLEDC_PAINTBKGND);
    if (!target) {
        InvalidateArea(&shown);
        return;
    }
    SendSwndMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(target));
    DrawItem(target, &rect, row);
    ReturnRenderTarget(target);
}

}  // namespace LOOM
