/*
 * Works out where the parts of a scroll bar lie and turns thumb movement back into positions.
 * MeasureScrollBar comes first: its result feeds the part rectangles, the hit test and the drag.
 * Sums over the scroll range are done in 64 bits, because int limits could overflow.
 */
#include "ScrollBarGeometry.h"

#include <algorithm>

namespace LOOM {

namespace {

constexpr int kMinThumb = 18;

RECT AlongBar(const ScrollBarGeometry& g, int from, int to) {
    if (to < from) return RECT{0, 0, 0, 0};
    RECT part = g.bar;
    if (g.vertical) {
        part.top = g.bar.top + from;
        part.bottom = g.bar.top + to;
    } else {
        part.left = g.bar.left + from;
        part.right = g.bar.left + to;
    }
    return part;
}

}  // namespace

// The position at which the last page shows: nMax 99 with a page of 10 gives 90.
int64_t ScrollTopPosition(const SCROLLINFO& si) { return static_cast<int64_t>(si.nMax) - si.nPage + 1; }

int ClampScrollPosition(const SCROLLINFO& si, int64_t pos) {
    pos = std::min(pos, ScrollTopPosition(si));
    // The lower limit is applied last, so it wins when the page is larger than the range: nMin 0,
    // nMax 4 and a page of 10 give -5, then 0.
    pos = std::max(pos, static_cast<int64_t>(si.nMin));
    return static_cast<int>(pos);
}

int ScrollThumbStart(const ScrollBarGeometry& g, const SCROLLINFO& si, int pos) {
    const int64_t range = static_cast<int64_t>(si.nMax) - si.nPage - si.nMin + 1;
    const int free = g.rail - g.thumb;
    if (range <= 0) return g.arrow + (range == 0 ? free / 2 : 0);
    // Positions count from nMin; one outside the range still leaves the thumb on the rail.
    const int64_t offset = std::clamp<int64_t>(static_cast<int64_t>(pos) - si.nMin, 0, range);
    return g.arrow + static_cast<int>(static_cast<uint64_t>(free) * static_cast<uint64_t>(offset) /
                                      static_cast<uint64_t>(range));
}

ScrollBarGeometry MeasureScrollBar(const RECT& bar, bool vertical, const SCROLLINFO& si, int arrow) {
    ScrollBarGeometry g;
    g.bar = bar;
    g.vertical = vertical;
    if (IsRectEmpty(&bar) || si.nMax < si.nMin) return g;
    g.length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
    g.arrow = arrow;
    // Arrows too long for the bar share it by halves, leaving a rail of at most one pixel.
    if (g.length - 2 * g.arrow <= 0) g.arrow = g.length / 2;
    g.rail = std::max(0, g.length - 2 * g.arrow);
    // A page larger than the range raises the top, so the thumb can't become longer than the rail.
    const int64_t top = std::max<int64_t>(si.nMax, static_cast<int64_t>(si.nMin) + si.nPage - 1);
    if (static_cast<int64_t>(si.nMin) + si.nPage == top + 1) {
        g.thumb = g.rail;
    } else {
        // A rail of 200 for positions 0 to 99 and a page of 10 gives a thumb of 20.
        g.thumb = static_cast<int>(static_cast<uint64_t>(g.rail) * si.nPage / static_cast<uint64_t>(top - si.nMin + 1));
    }
    // A rail shorter than the minimum gets no thumb at all, since it would not fit.
    g.thumb = g.rail < kMinThumb ? 0 : std::max(g.thumb, kMinThumb);
    // Any nTrackPos but -1 goes before nPos, so the thumb can follow a drag before the position is
    // stored.
    g.thumbStart = ScrollThumbStart(g, si, si.nTrackPos != -1 ? si.nTrackPos : si.nPos);
    g.valid = true;
    return g;
}

RECT ScrollBarPartRect(const ScrollBarGeometry& g, int part) {
    if (!g.valid) return RECT{0, 0, 0, 0};
    switch (part) {
        case 0: return AlongBar(g, 0, g.arrow);
        case 2: return AlongBar(g, g.arrow, g.thumbStart);
        case 5: return AlongBar(g, g.thumbStart, g.thumbStart + g.thumb);
        case 3: return AlongBar(g, g.thumbStart + g.thumb, g.length - g.arrow);
        case 1: return AlongBar(g, g.length - g.arrow, g.length);
        default: return RECT{0, 0, 0, 0};
    }
}

int HitTestScrollBarParts(const ScrollBarGeometry& g, POINT point) {
    if (!g.valid || !PtInRect(&g.bar, point)) return -1;
    // The parts meet edge to edge, and PtInRect leaves out the right and bottom edges, so a point
    // on a border belongs to the later part.
    for (int part : {0, 1, 5, 2, 3}) {
        RECT rect = ScrollBarPartRect(g, part);
        if (PtInRect(&rect, point)) return part;
    }
    return -1;
}

int ScrollDragPosition(const ScrollBarGeometry& g, const SCROLLINFO& si, int startPos, int delta) {
    int64_t pos = si.nMin;
    if (g.rail != g.thumb) {
        const int64_t range = static_cast<int64_t>(si.nMax) - si.nPage - si.nMin + 1;
        // Scales pixels by the room the thumb can move in: with a range of 90 and 180 free pixels,
        // a drag of 40 adds 20 positions. A thumb that fills the rail has no such room, and the
        // test avoids dividing by zero.
        pos = startPos + range * delta / (g.rail - g.thumb);
    }
    // Clamped to the real top position: the thumb at the rail's end shows the last page
    // whatever nMin is.
    return ClampScrollPosition(si, pos);
}

}  // namespace LOOM
