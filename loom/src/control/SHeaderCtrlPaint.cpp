// Painting of the header control: the headings, the gap a dragged heading leaves where it
// will land, and the translucent image that follows the mouse.
#include <cstring>

#include "CDragWnd.h"
#include "SLog.h"
#include "control/SHeaderCtrl.h"

namespace LOOM {

namespace {

// Without a header skin (no system resources) the headings still look like headings.
void DrawFallbackPart(IRenderTarget* target, const RECT* rect, int part) {
    // Indexed by part: the heading states 0 to 2, then 3 for the strip without headings. The mask
    // keeps other values within the table, so 5 reads entry 1.
    static const COLORREF kFill[] = {0xFFF2F2F2, 0xFFF8ECE3, 0xFFECD6C8, 0xFFF2F2F2};
    target->FillSolidRect(rect, kFill[part & 3]);
    RECT bottom{rect->left, rect->bottom - 1, rect->right, rect->bottom};
    target->FillSolidRect(&bottom, 0xFFA0A0A0);
    // The empty strip has no neighbour to be set apart from, so it gets no divider.
    if (part == 3) return;
    RECT divider{rect->right - 1, rect->top + 3, rect->right, rect->bottom - 3};
    target->FillSolidRect(&divider, 0xFFB4B4B4);
}

// Text keeps off the divider.
constexpr int kTextInset = 4;

}  // namespace

// Draws one heading for normal painting, single repaints and the drag bitmap alike. The caller's
// rectangle decides the place, so the same code works at the item's own position and at 0, 0.
void SHeaderCtrl::DrawItem(IRenderTarget* target, const RECT* rect, const HeaderItem& item) {
    if (!item.visible) return;
    if (itemSkin_) itemSkin_->DrawPart(target, rect, item.state);
    else DrawFallbackPart(target, rect, item.state);
    TStringT<wchar_t> text = item.text.GetText(FALSE);
    UINT format = GetTextFormat();
    if (!text.IsEmpty()) {
        RECT area{rect->left + kTextInset, rect->top, rect->right - kTextInset, rect->bottom};
        target->DrawText(text, text.GetLength(), &area, format);
    }
    // Flag 0 means unsorted and draws no mark; flag 1 takes part 0 of the skin and other values
    // take part 1.
    if (item.sortFlag == 0 || !sortSkin_) return;
    SIZE size = sortSkin_->GetPartSize();
    RECT sort;
    // Centres the mark vertically: 24 high with a mark of 10 starts it 7 below the top.
    sort.top = rect->top + (rect->bottom - rect->top - size.cy) / 2;
    sort.bottom = sort.top + size.cy;
    // Right-aligned text puts the mark at the left end, away from the side where the text sits.
    sort.left = (format & DT_RIGHT) ? rect->left + 2 : rect->right - 2 - size.cx;
    sort.right = sort.left + size.cx;
    sortSkin_->DrawPart(target, &sort, item.sortFlag == 1 ? 0 : 1);
}

void SHeaderCtrl::Paint(IRenderTarget* target) {
    if (!target) return;
    // Preview during a drag. The headings appear in the order a release would give, with an empty
    // space for the dragged one.
    if (dragging_ && IsItemHit(drop_)) {
        PaintState state;
        PreparePaint(target, state);
        RECT client = GetClientArea();
        // The whole row is filled first, because nothing else is drawn where the dragged heading
        // would land.
        if (itemSkin_) itemSkin_->DrawPart(target, &client, 0);
        else DrawFallbackPart(target, &client, 3);
        // The order the headings take once the dragged one lands at the drop place.
        const int dragged = LOWORD(hit_);
        const int dropAt = LOWORD(drop_);
        SDynArray<int> order;
        for (int i = 0; i < GetItemCount(); ++i) {
            if (i != dragged) order.Add(i);
        }
        // Mirrors the remove-then-insert of OnLButtonUp and must stay in step with it. With four
        // items, dragging 1 to 3 leaves 0, 2, 3 and then gives 0, 2, 3, 1.
        order.InsertAt(dropAt <= order.GetCount() ? dropAt : order.GetCount(), dragged);
        int x = client.left;
        for (int k = 0; k < order.GetCount(); ++k) {
            int index = order[k];
            int width = GetItemWidth(index);
            RECT rect{x, client.top, x + width, client.bottom};
            // The dragged heading is left out but its width still counts, and that makes the gap.
            if (index != dragged) DrawItem(target, &rect, items_[index]);
            x += width;
        }
        FinishPaint(target, state);
        return;
    }
    PaintState state;
    PreparePaint(target, state);
    RECT client = GetClientArea();
    int x = client.left;
    // Headings beyond the right edge are not drawn.
    for (int i = 0; i < GetItemCount() && x < client.right; ++i) {
        if (!items_[i].visible) continue;
        RECT rect{x, client.top, x + GetItemWidth(i), client.bottom};
        DrawItem(target, &rect, items_[i]);
        x = rect.right;
    }
    // Fills what the headings leave free, so the row reaches the right edge.
    if (x < client.right) {
        RECT rest{x, client.top, client.right, client.bottom};
        if (itemSkin_) itemSkin_->DrawPart(target, &rest, 3);
        else DrawFallbackPart(target, &rest, 3);
    }
    FinishPaint(target, state);
}

// Draws one heading straight away instead of waiting for the next paint. If no target can be had,
// the area is invalidated and the regular paint does the work. A hidden heading has an empty
// rectangle and ends here.
void SHeaderCtrl::RepaintItem(int index) {
    if (index < 0 || index >= GetItemCount()) return;
    RECT rect = GetItemRect(index);
    if (IsRectEmpty(&rect) || !IsVisible(TRUE)) return;
    IRenderTarget* target = AcquireRenderTarget(&rect, OLEDC_PAINTBKGND);
    if (!target) {
        InvalidateArea(&rect);
        return;
    }
    DrawItem(target, &rect, items_[index]);
    ReturnRenderTarget(target);
}

void SHeaderCtrl::PaintInDragOrder() {
    if (!IsVisible(TRUE)) return;
    IRenderTarget* target = AcquireRenderTarget(nullptr, OLEDC_PAINTBKGND);
    if (!target) {
        Invalidate();
        return;
    }
    Paint(target);
    // Each target acquired has to be returned, here as in RepaintItem.
    ReturnRenderTarget(target);
}

void SHeaderCtrl::BeginItemDrag() {
    // Starting with the heading's own place makes Paint choose the preview at once, with the gap
    // where the heading was. OnDragMove has already set dragging_, which Paint also needs.
    drop_ = hit_;
    PaintInDragOrder();
    int index = LOWORD(hit_);
    dragImage_ = MakeDragBitmap(index);
    // Without a bitmap the drag goes on; just the floating image is absent.
    if (!dragImage_) return;
    RECT rect = GetItemRect(index);
    // The image is held at the point where it was grabbed: a press at x = 130 on a heading that
    // starts at 100 gives 30.
    POINT hotSpot{pressPoint_.x - rect.left, pressPoint_.y - rect.top};
    if (!CDragWnd::BeginDragImage(dragImage_, hotSpot, 0, 128, 3)) {
        LOOM_LOG(kLogWarning, "LOOM::SHeaderCtrl::BeginItemDrag", "no drag image for heading %d", index);
    }
}

// Can be called at any time, since a null image means there is nothing to end. The drag window
// lets go before the bitmap it was given is deleted.
void SHeaderCtrl::EndDragImage() {
    if (!dragImage_) return;
    CDragWnd::EndDragImage();
    ::DeleteObject(dragImage_);
    dragImage_ = nullptr;
}

// Renders the heading off screen and copies the pixels into a bitmap of its own, or returns null.
// The caller owns the result; BeginItemDrag keeps it in dragImage_, and EndDragImage deletes it.
HBITMAP SHeaderCtrl::MakeDragBitmap(int index) {
    IRenderFactory* factory = RenderFactory();
    RECT client = GetClientArea();
    int width = GetItemWidth(index);
    int height = client.bottom - client.top;
    if (!factory || width <= 0 || height <= 0) return nullptr;
    IRenderTarget* made = nullptr;
    if (!factory->CreateRenderTarget(&made, width, height) || !made) return nullptr;
    SRefPtr<IRenderTarget> target;
    target.Attach(made);
    PreparePaintChain(target);
    RECT rect{0, 0, width, height};
    // The target is exactly as large as the heading, so drawing starts at 0, 0 and not at the
    // heading's place in the row.
    DrawItem(target, &rect, items_[index]);
    auto* bitmap = static_cast<IBitmap*>(target->GetCurrentObject(OT_BITMAP));
    const void* pixels = bitmap ? bitmap->GetPixelBits() : nullptr;
    if (!pixels) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top to bottom, as the target keeps them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP image = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!image || !bits) return nullptr;
    // At 32 bits a pixel the rows need no padding, so one copy takes the whole image: 100 by 24 is
    // 9600 bytes.
    std::memcpy(bits, pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return image;
}

}  // namespace LOOM
