// A parent for layouts without windows: children with a content size, the attributes their
// layout parameters were given, and the rectangles the layout placed them at.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "ILayoutHost.h"
#include "SLayoutBase.h"
#include "SRefPtr.h"

namespace layout_test {

using Attrs = std::vector<std::pair<const wchar_t*, const wchar_t*>>;

// Arrange and Measure hand this host to the layout, which calls back through the overrides to read
// the children, measure them and record their rectangles. The layout is held by reference and must
// outlive the host. Every scale is 100.
class FakeHost : public LOOM::ILayoutHost {
public:
    struct Child {
        LOOM::SRefPtr<LOOM::ILayoutParam> param;
        int id = 0;
        SIZE content{0, 0};
        // Stays at -1 until PlaceChild runs, so a test can tell a child that was skipped from one
        // that was placed.
        RECT placed{-1, -1, -1, -1};
        int measured = 0;
    };

    FakeHost(const LOOM::SLayoutBase& layout, RECT content) : layout_(layout), content_(content) {}

    // Adds a child; every attribute must apply.
    Child& Add(Attrs attrs, SIZE content, int id = 0) {
        Child child;
        // The layout under test creates the parameters itself, so they are of the kind it accepts.
        child.param.Attach(layout_.CreateLayoutParam());
        child.id = id;
        child.content = content;
        for (const auto& a : attrs) {
            // SUCCEEDED lets S_FALSE pass as well as S_OK; the linear layout returns S_FALSE for
            // some accepted attributes.
            EXPECT_TRUE(SUCCEEDED(child.param->ApplyAttribute(a.first, a.second, TRUE))) << "attribute " << a.first;
        }
        children_.push_back(child);
        // The reference holds until the next Add, which may reallocate the vector.
        return children_.back();
    }
    Child& At(int index) { return children_[index]; }

    void Arrange() { layout_.Arrange(*this); }
    SIZE Measure(int width, int height) { return layout_.Measure(*this, width, height); }
    // Stored as a plain pointer without taking ownership, so the parameter must outlive its use
    // here.
    void SetOwnParam(LOOM::ILayoutParam* param) { own_ = param; }

    int GetChildCount() const override { return static_cast<int>(children_.size()); }
    LOOM::ILayoutParam* GetChildParam(int index) const override { return children_[index].param; }
    int GetChildId(int index) const override { return children_[index].id; }
    int GetChildScale(int) const override { return 100; }
    // As a window measures itself: an explicit size, the offered size when it fills the
    // parent (its content when the offer is negative), else its content.
    SIZE MeasureChild(int index, int width, int height) override {
        Child& c = children_[index];
        ++c.measured;
        return SIZE{Axis(c, LOOM::kLayoutHorz, width, c.content.cx), Axis(c, LOOM::kLayoutVert, height, c.content.cy)};
    }
    void PlaceChild(int index, const RECT& rect) override { children_[index].placed = rect; }
    void GetContentArea(RECT* rect) const override { *rect = content_; }
    LOOM::ILayoutParam* GetOwnParam() const override { return own_; }
    int GetScale() const override { return 100; }

private:
    // An explicit size wins over matchParent, and content comes last. Width 30 with content 5
    // gives 30; matchParent gives 200 when offered 200, 0 when offered 0, and the content size
    // when offered -1.
    static LONG Axis(const Child& c, int orientation, int offered, LONG content) {
        if (c.param->HasExplicitSize(orientation)) return c.param->GetExplicitSize(orientation).ToPixels(100);
        if (c.param->IsMatchParent(orientation) && offered >= 0) return offered;
        return content;
    }

    const LOOM::SLayoutBase& layout_;
    RECT content_;
    std::vector<Child> children_;
    LOOM::ILayoutParam* own_ = nullptr;
};

// Returns an AssertionResult instead of a bool so that a failed EXPECT_TRUE prints both
// rectangles. It is inline because several test sources include this header.
inline ::testing::AssertionResult RectIs(const RECT& actual, const RECT& expected) {
    if (EqualRect(&actual, &expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.left << "," << actual.top << "," << actual.right << ","
                                         << actual.bottom << ") instead of (" << expected.left << "," << expected.top
                                         << "," << expected.right << "," << expected.bottom << ")";
}

}  // namespace layout_test
