/*
 * Arranges children in a grid, filling free cells in reading order. Place gives each child a block
 * of cells, measures it and spreads its size and weights over that block. Measure and Arrange both
 * start from this table and take the largest cell of each column and row as its length. Measure
 * adds up those lengths and the intervals, while Arrange first shares out spare room by weight and
 * then places each child in its area by gravity.
 */
#include "SGridLayout.h"

#include <algorithm>
#include <cwchar>
#include <new>
#include <vector>

#include "LayoutMath.h"
#include "ReadAttrValue.h"
#include "SRefPtr.h"

namespace LOOM {

namespace {

// Returns a reference, so the fallback is static; it serves children with no parameters or with
// those of another layout.
const SGridLayoutParamStruct& DataOf(ILayoutHost& host, int index) {
    static const SGridLayoutParamStruct kDefaults;
    ILayoutParam* param = host.GetChildParam(index);
    const SGridLayoutParam* own = param ? ObjectCast<SGridLayoutParam>(param) : nullptr;
    return own ? own->Data() : kDefaults;
}

// The largest value of each column (or row) over its cells, which are stored row by row.
template <class T>
std::vector<T> LargestPer(int lines, int cellsPerLine, bool byColumn, const std::vector<T>& cells) {
    // Starting from 0 gives a column or row without children no length and no weight.
    std::vector<T> out(lines, T());
    for (int line = 0; line < lines; ++line) {
        for (int k = 0; k < cellsPerLine; ++k) {
            // With 2 rows of 3 columns, column 1 reads cells 0 * 3 + 1 = 1 and 1 * 3 + 1 = 4,
            // while row 1 reads cells 3, 4 and 5.
            int index = byColumn ? k * lines + line : line * cellsPerLine + k;
            out[line] = std::max(out[line], cells[index]);
        }
    }
    return out;
}

long long Sum(const std::vector<int>& values, int first, int count) {
    long long sum = 0;
    for (int i = first; i < first + count; ++i) sum += values[i];
    return sum;
}

// Start and length of a child inside its area on one axis.
void PlaceOnAxis(int gravity, long long start, long long area, int size, LONG& from, LONG& to) {
    // Gravity 3 stretches the child over the whole area and ignores its measured size.
    if (gravity == 3) {
        from = ClampLayout(start);
        to = ClampLayout(start + area);
        return;
    }
    // A child larger than its area gets a negative offset under gravity 1 or 2: 140 centred in 100
    // starts at -20 and sticks out equally on both sides.
    long long offset = GravityOffset(gravity, ClampLayout(area), size);
    from = ClampLayout(start + offset);
    to = ClampLayout(start + offset + size);
}

}  // namespace

// The working table of a single Measure or Arrange call; nothing in it is kept between calls.
struct SGridLayout::Placement {
    int rows = 0;
    int columns = 0;
    // Per cell, row by row.
    std::vector<int> cellWidth, cellHeight;
    std::vector<float> cellColumnWeight, cellRowWeight;
    struct Item {
        int child;
        int row, column, rowSpan, columnSpan;
        SIZE size;  // the measured size, whole cells
    };
    // Holds fewer entries than there are children when the grid fills up first.
    std::vector<Item> items;
};

BOOL SGridLayout::AcceptsParam(const ILayoutParam* param) const {
    return param && param->IsClassName(SGridLayoutParam::StaticClassTag());
}

// The caller's reference; Release frees it.
ILayoutParam* SGridLayout::CreateLayoutParam() const { return NewRef<SGridLayoutParam>(); }

HRESULT SGridLayout::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    // A count of 0 would divide by zero: -1 (derived) or 1 up to the limit.
    auto readCount = [&value](int& count) {
        int n = 0;
        HRESULT hr = ReadAttrInt(value, -1, kMaxGridCount, n);
        if (FAILED(hr) || n == 0) return E_INVALIDARG;
        count = n;
        return S_OK;
    };
    if (_wcsicmp(name, L"columnCount") == 0) return readCount(columnCount_);
    if (_wcsicmp(name, L"rowCount") == 0) return readCount(rowCount_);
    if (_wcsicmp(name, L"xInterval") == 0) return ReadLength(value, xInterval_);
    if (_wcsicmp(name, L"yInterval") == 0) return ReadLength(value, yInterval_);
    if (_wcsicmp(name, L"interval") == 0) {
        HRESULT hr = ReadLength(value, xInterval_);
        // Copied only after a successful read, so a bad value changes neither interval.
        if (SUCCEEDED(hr)) yInterval_ = xInterval_;
        return hr;
    }
    if (_wcsicmp(name, L"xGravity") == 0) {
        xGravity_ = ReadGridGravity(value);
        return S_OK;
    }
    if (_wcsicmp(name, L"yGravity") == 0) {
        yGravity_ = ReadGridGravity(value);
        return S_OK;
    }
    if (_wcsicmp(name, L"gravity") == 0) {
        xGravity_ = yGravity_ = ReadGridGravity(value);
        return S_OK;
    }
    return E_NOTIMPL;
}

// Fills the table, or returns false when there is no grid: neither count is given, or a count is
// to be derived and there are no children.
bool SGridLayout::Place(ILayoutHost& host, Placement& out) const {
    if (columnCount_ == -1 && rowCount_ == -1) return false;
    int children = host.GetChildCount();
    long long cells = 0;
    for (int i = 0; i < children; ++i) {
        const SGridLayoutParamStruct& d = DataOf(host, i);
        cells += static_cast<long long>(d.columnSpan) * d.rowSpan;
    }
    long long rows = rowCount_, columns = columnCount_;
    if (rows == -1) {
        // Rounds up, so a started row counts in full: 7 cells in 3 columns give (7 + 2) / 3 = 3
        // rows.
        rows = (cells + columns - 1) / columns;
    } else if (columns == -1) {
        columns = (cells + rows - 1) / rows;
    }
    // A derived count is bounded like a given one, so the cell table stays small.
    rows = std::min<long long>(rows, kMaxGridCount);
    columns = std::min<long long>(columns, kMaxGridCount);
    if (rows <= 0 || columns <= 0) return false;
    out.rows = static_cast<int>(rows);
    out.columns = static_cast<int>(columns);
    size_t total = static_cast<size_t>(rows * columns);
    out.cellWidth.assign(total, 0);
    out.cellHeight.assign(total, 0);
    out.cellColumnWeight.assign(total, 0.0f);
    out.cellRowWeight.assign(total, 0.0f);
    std::vector<char> occupied(total, 0);
    auto at = [&out](int r, int c) { return static_cast<size_t>(r) * out.columns + c; };

    int row = 0, column = 0;
    // Children left over once the grid is full are neither measured nor recorded, so Arrange makes
    // no PlaceChild call for them.
    for (int i = 0; i < children && row < out.rows; ++i) {
        const SGridLayoutParamStruct& d = DataOf(host, i);
        // A span reaching past the last column or row is cut at the edge of the grid.
        int columnSpan = std::min(d.columnSpan, out.columns - column);
        int rowSpan = std::min(d.rowSpan, out.rows - row);
        // Cut the spans before the first occupied cell: in the first row the columns, in a
        // later row the rows.
        for (int r = row; r < row + rowSpan; ++r) {
            for (int c = column; c < column + columnSpan; ++c) {
                if (!occupied[at(r, c)]) continue;
                // The start cell itself is free, so a requested span of at least 1 is never cut to
                // 0, and the divisions below rely on that.
                if (r == row) {
                    columnSpan = c - column;
                } else {
                    rowSpan = r - row;
                }
                break;
            }
        }
        SIZE m = host.MeasureChild(i, -1, -1);
        m.cx = std::max<LONG>(m.cx, 0);
        m.cy = std::max<LONG>(m.cy, 0);
        for (int r = row; r < row + rowSpan; ++r) {
            for (int c = column; c < column + columnSpan; ++c) {
                size_t cell = at(r, c);
                // A spanning child burdens each of its cells with an equal part of its size and
                // weight, rather than loading a single column or row with all of it.
                out.cellWidth[cell] = m.cx / columnSpan;
                out.cellHeight[cell] = m.cy / rowSpan;
                out.cellColumnWeight[cell] = d.columnWeight / columnSpan;
                out.cellRowWeight[cell] = d.rowWeight / rowSpan;
                occupied[cell] = 1;
            }
        }
        // Rounded down to what the cells add up to: a width of 100 over 3 columns gives 33 per
        // cell and is stored as 99, so the child is not wider than its cells.
        SIZE whole{m.cx / columnSpan * columnSpan, m.cy / rowSpan * rowSpan};
        out.items.push_back(Placement::Item{i, row, column, rowSpan, columnSpan, whole});
        // On to the next free cell in reading order.
        size_t next = at(row, column);
        while (next < total && occupied[next]) ++next;
        // When no free cell remains, next equals total and row becomes out.rows, which ends the
        // loop.
        row = static_cast<int>(next / out.columns);
        column = static_cast<int>(next % out.columns);
    }
    return true;
}

SIZE SGridLayout::Measure(ILayoutHost& host, int width, int height) const {
    Placement p;
    if (!Place(host, p)) return SIZE{0, 0};
    std::vector<int> columnWidths = LargestPer(p.columns, p.rows, true, p.cellWidth);
    std::vector<int> rowHeights = LargestPer(p.rows, p.columns, false, p.cellHeight);
    int scale = host.GetScale();
    // Intervals lie only between columns: three columns of 50 with an interval of 10 need 150 + 20
    // = 170. The width and height passed in play no part.
    long long cx = Sum(columnWidths, 0, p.columns) + static_cast<long long>(xInterval_.ToPixels(scale)) * (p.columns - 1);
    long long cy = Sum(rowHeights, 0, p.rows) + static_cast<long long>(yInterval_.ToPixels(scale)) * (p.rows - 1);
    return SIZE{ClampLayout(cx), ClampLayout(cy)};
}

void SGridLayout::Arrange(ILayoutHost& host) const {
    Placement p;
    // Without a grid the children are not touched at all.
    if (!Place(host, p)) return;
    RECT content{};
    host.GetContentArea(&content);
    int scale = host.GetScale();
    long long xInterval = xInterval_.ToPixels(scale), yInterval = yInterval_.ToPixels(scale);

    std::vector<int> columnWidths = LargestPer(p.columns, p.rows, true, p.cellWidth);
    std::vector<int> rowHeights = LargestPer(p.rows, p.columns, false, p.cellHeight);
    long long spareX = (content.right - content.left) - (p.columns - 1) * xInterval - Sum(columnWidths, 0, p.columns);
    long long spareY = (content.bottom - content.top) - (p.rows - 1) * yInterval - Sum(rowHeights, 0, p.rows);
    // Only a surplus is shared out. When room is short the columns keep their measured widths and
    // run past the content area.
    if (spareX > 0) DistributeByWeight(spareX, LargestPer(p.columns, p.rows, true, p.cellColumnWeight), columnWidths);
    if (spareY > 0) DistributeByWeight(spareY, LargestPer(p.rows, p.columns, false, p.cellRowWeight), rowHeights);

    for (const Placement::Item& item : p.items) {
        const SGridLayoutParamStruct& d = DataOf(host, item.child);
        long long x = content.left + Sum(columnWidths, 0, item.column) + item.column * xInterval;
        long long y = content.top + Sum(rowHeights, 0, item.row) + item.row * yInterval;
        // The area of a spanning child includes the intervals it covers: with columns of 40, 50
        // and 60 and an interval of 10, a child over the last two starts at 40 + 10 = 50 and gets
        // 50 + 60 + 10 = 120.
        long long areaW = Sum(columnWidths, item.column, item.columnSpan) + (item.columnSpan - 1) * xInterval;
        long long areaH = Sum(rowHeights, item.row, item.rowSpan) + (item.rowSpan - 1) * yInterval;
        RECT r;
        // A child's gravity of -1 means it takes the grid's setting for that axis.
        PlaceOnAxis(d.xGravity == -1 ? xGravity_ : d.xGravity, x, areaW, item.size.cx, r.left, r.right);
        PlaceOnAxis(d.yGravity == -1 ? yGravity_ : d.yGravity, y, areaH, item.size.cy, r.top, r.bottom);
        host.PlaceChild(item.child, r);
    }
}

}  // namespace LOOM
