// Painting of the window element: a tree of coloured, bordered, text, cached, translucent and
// layered windows against a committed reference image, repainting only what was invalidated,
// and caches that spare their windows a repaint.
#include <string>

#include "reference_image.h"
#include "window_fixture.h"

namespace window_test {
namespace {

using namespace LOOM;

constexpr int kWidth = 370;
constexpr int kHeight = 600;
// A pixel that still holds this value after a partial repaint was not written by it.
constexpr uint32_t kSentinel = 0xFF123456;

// A window that counts how often it paints its content.
class CountingWindow : public SWindow {
public:
    int paints = 0;

protected:
    // The count rises before the base class handles the message, so it is the number of WM_PAINT
    // messages delivered. The message is then passed on unchanged, and the window paints as a
    // plain one would.
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (message == WM_PAINT) ++paints;
        return SWindow::HandleSwndMessage(message, wParam, lParam, result);
    }
};

class PaintTest : public WindowTest {
protected:
    // The layout pass comes last because painting and the tests' area checks need the rectangles
    // it assigns.
    void Load(TestContainer& host, const wchar_t* layout) {
        SXmlDoc doc;
        ASSERT_TRUE(App()->LoadXmlResource(doc, layout, L"layout"));
        ASSERT_TRUE(host.Root()->LoadXml(XmlChild(XmlChild(doc, L"LOOM"), L"root")));
        host.Layout();
    }
};

TEST_F(PaintTest, TreePaintsLikeTheReference) {
    TestContainer host(kWidth, kHeight);
    Load(host, L"xml_paint");
    host.PaintAll();
    std::vector<uint32_t> pixels = host.Pixels();
    loom_test::CompareWithReference(pixels.data(), kWidth, kHeight,
                                    std::string(HARLUNE_WINDOW_REFERENCE_DIR) + "/window_tree.png");

    // A second full paint, with the cache clean, gives the same picture.
    host.PaintAll();
    EXPECT_EQ(host.Pixels(), pixels);
}

TEST_F(PaintTest, TwoInvalidationsRepaintTheirUnionOnly) {
    TestContainer host(kWidth, kHeight);
    Load(host, L"xml_paint");
    host.PaintAll();
    // This copy is the expected content for the repainted areas. PaintAll has also emptied the
    // dirty region, so the two invalidations below are all that it holds.
    std::vector<uint32_t> full = host.Pixels();

    SWindow* header = host.Root()->FindChildByName(L"header");
    SWindow* button = host.Root()->FindChildByName(L"button");
    // Overwriting the finished picture means a pixel can match `full` again only if it was really
    // repainted.
    host.FillPixels(kSentinel);
    header->Invalidate();
    button->Invalidate();
    host.PaintDirty();

    std::vector<uint32_t> after = host.Pixels();
    RECT areas[] = {header->GetClientArea(), button->GetClientArea()};
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            size_t i = static_cast<size_t>(y) * kWidth + x;
            POINT p{x, y};
            if (PtInRect(&areas[0], p) || PtInRect(&areas[1], p)) {
                // Each comparison adds 0 or 1, so the sums count matching pixels, and one number
                // per side is checked instead of 222000 separate expectations.
                inside += after[i] == full[i];
            } else {
                outside += after[i] == kSentinel;
            }
        }
    }
    int area = 0;
    // Adding the two areas equals the pixel count of their union only while header and button do
    // not overlap and both lie inside the container; the layout has to keep it so.
    for (const RECT& r : areas) area += (r.right - r.left) * (r.bottom - r.top);
    EXPECT_EQ(inside, area);
    EXPECT_EQ(outside, kWidth * kHeight - area);
}

TEST_F(PaintTest, AWindowOfItsOwnRepaintsTheUnionOfItsInvalidAreas) {
    TestContainer host(200, 200);
    SWindow* window = AddChild(host.Root(), L"own", RECT{0, 0, 200, 200});
    window->ApplyAttribute(L"bkgndBlend", L"0", TRUE);
    window->ApplyAttribute(L"colorBkgnd", L"#ff0000", TRUE);
    // PaintDirty numbers the tree only when something is dirty, so the order is built here
    // whatever the region holds.
    host.BuildWndTreeZorder();
    // Drains what the set-up left in the container's region, so that the empty result expected
    // below speaks for the two new areas alone.
    host.PaintDirty();
    host.FillPixels(kSentinel);
    RECT a{10, 10, 30, 30}, b{150, 150, 170, 190};
    window->InvalidateArea(&a);
    window->InvalidateArea(&b);
    EXPECT_TRUE(host.PaintDirty().right == 0);  // nothing went to the container
    window->UpdateNow();
    std::vector<uint32_t> pixels = host.Pixels();
    int red = 0, kept = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            POINT p{x, y};
            uint32_t px = pixels[static_cast<size_t>(y) * 200 + x];
            // The attribute #ff0000 reads back as 0xFFFF0000: pixels hold alpha in the top byte,
            // then red, green and blue.
            if (PtInRect(&a, p) || PtInRect(&b, p)) red += px == 0xFFFF0000u;
            else kept += px == kSentinel;
        }
    }
    // 400 + 800 = 1200 red pixels. Painting the bounding box of both areas, 160 by 180, would give
    // 28800 and fail.
    EXPECT_EQ(red, 20 * 20 + 20 * 40);
    EXPECT_EQ(kept, 200 * 200 - 20 * 20 - 20 * 40);
    window->UpdateNow();  // nothing left to paint
}

TEST_F(PaintTest, ACleanCacheIsBlendedWithoutRepaintingItsWindow) {
    TestContainer host(100, 100);
    auto* cached = new CountingWindow();
    host.Root()->InsertChild(cached);
    cached->ApplyAttribute(L"cache", L"1", TRUE);
    cached->ApplyAttribute(L"colorBkgnd", L"#00ff00", TRUE);
    RECT rect{10, 10, 50, 50};
    cached->Move(&rect);
    host.PaintAll();
    EXPECT_EQ(cached->paints, 1);
    EXPECT_EQ(host.Pixels()[20 * 100 + 20], 0xFF00FF00u);
    // PaintAll clears the target to 0 first, so the green pixel at (20, 20) must be drawn again;
    // with the count still at 1 it can only come from the cache.
    host.PaintAll();
    EXPECT_EQ(cached->paints, 1);
    EXPECT_EQ(host.Pixels()[20 * 100 + 20], 0xFF00FF00u);
    // Invalidating the window makes its cache stale, so the next paint has to send it WM_PAINT
    // again.
    cached->Invalidate();
    host.PaintDirty();
    EXPECT_EQ(cached->paints, 2);
}

TEST_F(PaintTest, PaintingARangeSkipsWindowsBelowIt) {
    TestContainer host(100, 100);
    auto* first = new CountingWindow();
    auto* second = new CountingWindow();
    host.Root()->InsertChild(first);
    host.Root()->InsertChild(second);
    auto* inner = new CountingWindow();
    first->InsertChild(inner);
    host.Layout();
    host.BuildWndTreeZorder();
    // Numbers run in pre-order: root 0, first 1, inner 2, second 3. The range below starts at 3,
    // so the test means nothing if this does not hold.
    ASSERT_EQ(second->GetZOrder(), 3);
    host.Root()->PaintSubtree(host.Target(), nullptr, 3, -1);
    EXPECT_EQ(first->paints + inner->paints, 0);
    EXPECT_EQ(second->paints, 1);
}

}  // namespace
}  // namespace window_test
