// The window side of the layouts: a window's layout children seen as an ILayoutHost.
#include <vector>

#include "SLayoutBase.h"
#include "SWindow.h"

namespace LOOM {

namespace {

// Takes a snapshot of the parent's layout children, in NextLayoutChild order, and maps the
// layout's indices to them. The window pointers are not owned, so the windows must outlive the
// host, which is built anew for each pass.
class SWindowLayoutHost : public ILayoutHost {
public:
    explicit SWindowLayoutHost(SWindow* parent) : parent_(parent) {
        for (SWindow* child = parent->NextLayoutChild(nullptr); child; child = parent->NextLayoutChild(child)) {
            children_.push_back(child);
        }
    }

    int GetChildCount() const override { return static_cast<int>(children_.size()); }
    // Indices are not checked; they must lie between 0 and GetChildCount() - 1.
    ILayoutParam* GetChildParam(int index) const override { return children_[index]->GetLayoutParam(); }
    int GetChildId(int index) const override { return children_[index]->GetID(); }
    int GetChildScale(int index) const override { return children_[index]->GetScale(); }
    SIZE MeasureChild(int index, int width, int height) override {
        return children_[index]->MeasureDesiredSize(width, height);
    }
    void PlaceChild(int index, const RECT& rect) override { children_[index]->ApplyLayoutRect(&rect); }
    void GetContentArea(RECT* rect) const override { parent_->GetContentArea(rect); }
    ILayoutParam* GetOwnParam() const override { return parent_->GetLayoutParam(); }
    int GetScale() const override { return parent_->GetScale(); }

private:
    SWindow* parent_;
    std::vector<SWindow*> children_;
};

}  // namespace

// The host lives on the stack for this one call, so children added or removed later are seen by
// the next pass.
void SLayoutBase::ArrangeChildren(SWindow* parent) {
    if (!parent) return;
    SWindowLayoutHost host(parent);
    Arrange(host);
}

// *out is zeroed before the parent is checked, so a null parent yields 0x0 rather than an old
// value.
void SLayoutBase::MeasureChildren(SIZE* out, SWindow* parent, int width, int height) const {
    if (!out) return;
    *out = SIZE{0, 0};
    if (!parent) return;
    SWindowLayoutHost host(parent);
    *out = Measure(host, width, height);
}

}  // namespace LOOM
