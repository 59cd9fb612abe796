/*
 * Checks region arithmetic without drawing: regions are built, combined and moved, then questioned
 * by point, rectangle, bounding box and type. Right and bottom edges are exclusive throughout.
 */
#include <windows.h>

#include <gtest/gtest.h>

TEST(Regions, CombineModesFollowSetRules) {
    struct Case {
        int mode;
        int type;
        POINT inside;
        POINT outside;
    } cases[] = {
        {RGN_AND, SIMPLEREGION, {7, 7}, {2, 2}},
        {RGN_OR, COMPLEXREGION, {2, 2}, {12, 2}},
        {RGN_XOR, COMPLEXREGION, {2, 2}, {7, 7}},
        {RGN_DIFF, COMPLEXREGION, {2, 2}, {7, 7}},
        {RGN_COPY, SIMPLEREGION, {2, 2}, {11, 11}},
    };
    // The squares 0..10 and 5..15 share 5..10. The overlap and the plain copy are single
    // rectangles, hence SIMPLEREGION; the other results need several, hence COMPLEXREGION.
    for (const Case& c : cases) {
        HRGN a = CreateRectRgn(0, 0, 10, 10);
        HRGN b = CreateRectRgn(5, 5, 15, 15);
        // CombineRgn writes into an existing region, so an empty one is made first.
        HRGN out = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.type) << c.mode;
        EXPECT_TRUE(PtInRegion(out, c.inside.x, c.inside.y)) << c.mode;
        EXPECT_FALSE(PtInRegion(out, c.outside.x, c.outside.y)) << c.mode;
        DeleteObject(a);
        DeleteObject(b);
        DeleteObject(out);
    }
}

TEST(Regions, EllipsesAndRoundRectanglesAreBandedShapes) {
    HRGN e = CreateEllipticRgn(0, 0, 20, 10);
    RECT box{};
    EXPECT_EQ(GetRgnBox(e, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 20);
    EXPECT_EQ(box.bottom, 10);
    EXPECT_TRUE(PtInRegion(e, 10, 5));
    EXPECT_FALSE(PtInRegion(e, 0, 0));
    EXPECT_FALSE(PtInRegion(e, 19, 9));
    // A corner ellipse 8 wide and high has radius 4: it cuts off (0,0) but leaves the middle of
    // the edges.
    HRGN rr = CreateRoundRectRgn(0, 0, 20, 20, 8, 8);
    EXPECT_TRUE(PtInRegion(rr, 10, 0));
    EXPECT_FALSE(PtInRegion(rr, 0, 0));
    EXPECT_TRUE(PtInRegion(rr, 0, 10));
    RECT r{0, 0, 1, 1};
    EXPECT_FALSE(RectInRegion(rr, &r));
    // Any overlap is enough, and this square reaches past the rounding; the single corner pixel
    // above did not.
    r = RECT{0, 0, 5, 5};
    EXPECT_TRUE(RectInRegion(rr, &r));
    DeleteObject(e);
    DeleteObject(rr);
}

TEST(Regions, OffsetSetAndCompare) {
    HRGN a = CreateRectRgn(0, 0, 4, 4);
    HRGN b = CreateRectRgn(2, 3, 6, 7);
    EXPECT_FALSE(EqualRgn(a, b));
    EXPECT_EQ(OffsetRgn(a, 2, 3), SIMPLEREGION);
    EXPECT_TRUE(EqualRgn(a, b));
    SetRectRgn(a, 0, 0, 0, 0);
    // Starts at 1 so that the zeros must have been written by the call.
    RECT box{1, 1, 1, 1};
    EXPECT_EQ(GetRgnBox(a, &box), NULLREGION);
    EXPECT_EQ(box.right, 0);
    // RGN_AND needs a second source.
    EXPECT_EQ(CombineRgn(a, a, nullptr, RGN_AND), ERROR);
    // Without a buffer the call returns the size needed: a header and one rectangle.
    DWORD size = GetRegionData(b, 0, nullptr);
    EXPECT_EQ(size, sizeof(RGNDATAHEADER) + sizeof(RECT));
    DeleteObject(a);
    DeleteObject(b);
}
