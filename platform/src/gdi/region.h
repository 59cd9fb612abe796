// A set of pixels as y-x banded rectangles (pixman), the value behind region handles and
// clip regions.
#pragma once

#include <windows.h>

#include <pixman.h>

#include <utility>
#include <vector>

namespace platform_gdi {

class Region {
public:
    Region();
    explicit Region(const RECT& rect);
    Region(const Region& other);
    Region& operator=(const Region& other);
    ~Region();
    // Exchanges the pixels of two regions without copying their rectangles.
    void swap(Region& other) { std::swap(r_, other.r_); }

    static Region fromRects(const std::vector<pixman_box32_t>& boxes);
    // The ellipse inscribed in the rectangle, right and bottom edges excluded.
    static Region ellipse(const RECT& rect);
    // A rectangle whose corners are quarters of a corner ellipse cornerWidth x cornerHeight.
    static Region roundRect(const RECT& rect, int cornerWidth, int cornerHeight);

    void setRect(const RECT& rect);
    void clear();
    // GDI combine modes RGN_AND ... RGN_COPY; b is ignored for RGN_COPY.
    void combine(const Region& a, const Region& b, int mode);
    void intersect(const Region& other);
    void subtract(const Region& other);
    void translate(int dx, int dy);

    bool isEmpty() const;
    bool contains(int x, int y) const;
    bool overlaps(const RECT& rect) const;
    bool equals(const Region& other) const;
    RECT box() const;
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int complexity() const;
    int boxCount() const;
    const pixman_box32_t* boxes(int* count) const;

    pixman_region32_t* raw() { return &r_; }
    const pixman_region32_t* raw() const { return &r_; }

private:
    pixman_region32_t r_;
};

}  // namespace platform_gdi
