// Where the parts of a scroll bar lie: shared by the panels' own bars and the stand-alone
// scroll bar, which draw and hit-test the same geometry.
#pragma once

#include <windows.h>

#include <cstdint>

namespace LOOM {

struct ScrollBarGeometry {
    RECT bar{};            // the whole bar
    bool vertical = false;
    int length = 0;        // along the bar
    int arrow = 0;         // arrow length used
    int rail = 0;          // the length between the arrows
    int thumb = 0;         // 0: no thumb
    int thumbStart = 0;    // from the bar's start
    bool valid = false;    // false: every part is empty
};

// The geometry of a bar for a record; the thumb stands at nTrackPos while tracking, else nPos.
ScrollBarGeometry MeasureScrollBar(const RECT& bar, bool vertical, const SCROLLINFO& si, int arrow);
// Where the thumb starts for a position.
int ScrollThumbStart(const ScrollBarGeometry& g, const SCROLLINFO& si, int pos);
// A part's rectangle (arrows 0 and 1, page areas 2 and 3, thumb 5); empty for other codes.
RECT ScrollBarPartRect(const ScrollBarGeometry& g, int part);
// The part under a point in the order arrows, thumb, page areas; -1 for none.
int HitTestScrollBarParts(const ScrollBarGeometry& g, POINT point);
// The highest position a record allows: nMax - nPage + 1.
int64_t ScrollTopPosition(const SCROLLINFO& si);
// Pulled to at most the top position, then to at least nMin.
int ClampScrollPosition(const SCROLLINFO& si, int64_t pos);
// The position a thumb dragged by delta pixels from startPos stands for, clamped.
int ScrollDragPosition(const ScrollBarGeometry& g, const SCROLLINFO& si, int startPos, int delta);

}  // namespace LOOM
