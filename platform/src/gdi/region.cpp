/*
 * Holds sets of pixels as pixman regions and combines, moves and queries them. Plain rectangles go
 * straight to pixman, while ellipses and rounded rectangles are worked out row by row: HalfWidthAt
 * gives the extent at the row's centre, SpanCollector merges equal rows into boxes, and fromRects
 * turns these into a region. Each Region owns its r_, which must be initialised before any other
 * pixman call and is released by the destructor. The const_casts serve pixman calls that only read
 * the region passed to them.
 */
#include "region.h"

#include <algorithm>
#include <cmath>

namespace platform_gdi {

namespace {

// Puts the corners in order, so a reversed rectangle such as (10, 8, 2, 3) becomes (2, 3) to (10,
// 8) and sizes are never negative.
pixman_box32_t BoxOf(const RECT& r) {
    pixman_box32_t b;
    b.x1 = std::min(r.left, r.right);
    b.y1 = std::min(r.top, r.bottom);
    b.x2 = std::max(r.left, r.right);
    b.y2 = std::max(r.top, r.bottom);
    return b;
}

// Rows of a shape as spans [x1, x2); consecutive equal rows become one box.
class SpanCollector {
public:
    // Rows must come from top to bottom. Rows 3 and 4, both [2, 8), make one box from (2, 3) to
    // (8, 5); an empty row closes the open box.
    void addRow(int y, int x1, int x2) {
        if (x2 <= x1) {
            flush();
            return;
        }
        if (open_ && x1 == cur_.x1 && x2 == cur_.x2 && y == cur_.y2) {
            cur_.y2 = y + 1;
            return;
        }
        flush();
        cur_ = {x1, y, x2, y + 1};
        open_ = true;
    }
    std::vector<pixman_box32_t> take() {
        // The last box is still open when the rows end and would be lost without this flush.
        flush();
        return std::move(boxes_);
    }

private:
    void flush() {
        if (open_) boxes_.push_back(cur_);
        open_ = false;
    }
    std::vector<pixman_box32_t> boxes_;
    pixman_box32_t cur_{};
    bool open_ = false;
};

// Half the width of an ellipse of half-axes a, b at a vertical distance dy from its centre.
double HalfWidthAt(double a, double b, double dy) {
    if (b <= 0) return 0;
    // Solves the ellipse equation for x: with a = 4, b = 2 and dy = 1, t is 0.75 and the result
    // about 3.46. At or beyond the top and bottom t is 0 or less, and the width is 0 instead of
    // the root of a negative number.
    double t = 1.0 - (dy * dy) / (b * b);
    return t <= 0 ? 0 : a * std::sqrt(t);
}

}  // namespace

Region::Region() { pixman_region32_init(&r_); }

Region::Region(const RECT& rect) {
    pixman_box32_t b = BoxOf(rect);
    pixman_region32_init_rect(&r_, b.x1, b.y1, static_cast<unsigned>(b.x2 - b.x1), static_cast<unsigned>(b.y2 - b.y1));
}

Region::Region(const Region& other) {
    // The copy reads and replaces the target's old contents, so the target must be a valid region
    // first.
    pixman_region32_init(&r_);
    pixman_region32_copy(&r_, const_cast<pixman_region32_t*>(&other.r_));
}

Region& Region::operator=(const Region& other) {
    if (this != &other) pixman_region32_copy(&r_, const_cast<pixman_region32_t*>(&other.r_));
    return *this;
}

Region::~Region() { pixman_region32_fini(&r_); }

Region Region::fromRects(const std::vector<pixman_box32_t>& boxes) {
    Region out;
    if (!boxes.empty()) {
        // init_rects sets up the structure from scratch, so the empty region made by the
        // constructor is closed first. With no boxes that region is returned as it is.
        pixman_region32_fini(&out.r_);
        pixman_region32_init_rects(&out.r_, boxes.data(), static_cast<int>(boxes.size()));
    }
    return out;
}

Region Region::ellipse(const RECT& rect) {
    pixman_box32_t b = BoxOf(rect);
    double a = (b.x2 - b.x1) / 2.0;
    double h = (b.y2 - b.y1) / 2.0;
    double cx = b.x1 + a;
    double cy = b.y1 + h;
    SpanCollector spans;
    for (int y = b.y1; y < b.y2; ++y) {
        // Samples each row at its middle. For a 4 x 4 box, row 0 lies 1.5 above the centre, half
        // is about 1.32 and the span is [1, 3); row 1 gives [0, 4), and row 2 joins it in one box.
        double half = HalfWidthAt(a, h, y + 0.5 - cy);
        spans.addRow(y, static_cast<int>(std::lround(cx - half)), static_cast<int>(std::lround(cx + half)));
    }
    return fromRects(spans.take());
}

Region Region::roundRect(const RECT& rect, int cornerWidth, int cornerHeight) {
    pixman_box32_t b = BoxOf(rect);
    // The corner sizes are the full axes of the corner ellipse. They are capped at the rectangle
    // so that opposite corners can't overlap: a corner 30 wide on a rectangle 20 wide gives ew =
    // 10.
    double ew = std::min<double>(std::abs(cornerWidth), b.x2 - b.x1) / 2.0;
    double eh = std::min<double>(std::abs(cornerHeight), b.y2 - b.y1) / 2.0;
    SpanCollector spans;
    for (int y = b.y1; y < b.y2; ++y) {
        double yc = y + 0.5;
        double inset = 0;
        if (eh > 0 && yc < b.y1 + eh) {
            // The inset grows towards the top edge: with ew and eh both 2, the first row is 1.5
            // from the ellipse's centre and moves in by about 0.68, which rounds to one pixel on
            // each side. Rows between the corners keep inset 0.
            inset = ew - HalfWidthAt(ew, eh, b.y1 + eh - yc);
        } else if (eh > 0 && yc > b.y2 - eh) {
            inset = ew - HalfWidthAt(ew, eh, yc - (b.y2 - eh));
        }
        spans.addRow(y, static_cast<int>(std::lround(b.x1 + inset)), static_cast<int>(std::lround(b.x2 - inset)));
    }
    return fromRects(spans.take());
}

void Region::setRect(const RECT& rect) { *this = Region(rect); }

void Region::clear() {
    pixman_region32_fini(&r_);
    pixman_region32_init(&r_);
}

void Region::combine(const Region& a, const Region& b, int mode) {
    auto* pa = const_cast<pixman_region32_t*>(&a.r_);
    auto* pb = const_cast<pixman_region32_t*>(&b.r_);
    // Built apart from this region, so a or b may be the region itself; the old contents go when
    // result is destroyed.
    Region result;
    switch (mode) {
        case RGN_AND:
            pixman_region32_intersect(&result.r_, pa, pb);
            break;
        case RGN_OR:
            pixman_region32_union(&result.r_, pa, pb);
            break;
        // Joins what only a has with what only b has: [0, 4) and [2, 6) leave [0, 2) and [4, 6).
        case RGN_XOR: {
            Region aMinusB, bMinusA;
            pixman_region32_subtract(&aMinusB.r_, pa, pb);
            pixman_region32_subtract(&bMinusA.r_, pb, pa);
            pixman_region32_union(&result.r_, &aMinusB.r_, &bMinusA.r_);
            break;
        }
        case RGN_DIFF:
            pixman_region32_subtract(&result.r_, pa, pb);
            break;
        // RGN_COPY and unknown modes take a and ignore b.
        default:
            pixman_region32_copy(&result.r_, pa);
            break;
    }
    swap(result);
}

void Region::intersect(const Region& other) {
    // pixman allows the target to be one of the sources.
    pixman_region32_intersect(&r_, &r_, const_cast<pixman_region32_t*>(&other.r_));
}

void Region::subtract(const Region& other) {
    pixman_region32_subtract(&r_, &r_, const_cast<pixman_region32_t*>(&other.r_));
}

void Region::translate(int dx, int dy) { pixman_region32_translate(&r_, dx, dy); }

bool Region::isEmpty() const { return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&r_)); }

bool Region::contains(int x, int y) const {
    return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&r_), x, y, nullptr);
}

bool Region::overlaps(const RECT& rect) const {
    pixman_box32_t b = BoxOf(rect);
    // A rectangle without area overlaps nothing, even inside the region.
    if (b.x1 == b.x2 || b.y1 == b.y2) return false;
    // Partial and full cover both count as overlap.
    return pixman_region32_contains_rectangle(const_cast<pixman_region32_t*>(&r_), &b) != PIXMAN_REGION_OUT;
}

bool Region::equals(const Region& other) const {
    return pixman_region32_equal(const_cast<pixman_region32_t*>(&r_), const_cast<pixman_region32_t*>(&other.r_));
}

RECT Region::box() const {
    if (isEmpty()) return RECT{0, 0, 0, 0};
    const pixman_box32_t* e = pixman_region32_extents(const_cast<pixman_region32_t*>(&r_));
    return RECT{e->x1, e->y1, e->x2, e->y2};
}

int Region::complexity() const {
    int n = boxCount();
    // Goes by the number of boxes, so an L shape is complex although it is one connected piece.
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int Region::boxCount() const {
    return isEmpty() ? 0 : pixman_region32_n_rects(const_cast<pixman_region32_t*>(&r_));
}

const pixman_box32_t* Region::boxes(int* count) const {
    // The boxes belong to the region: the pointer holds only until the region is changed or
    // destroyed.
    return pixman_region32_rectangles(const_cast<pixman_region32_t*>(&r_), count);
}

}  // namespace platform_gdi
