/*
 * Turns the position items of each child into a rectangle relative to the parent's content origin.
 * Resolve alternates two passes over the shared nodes: PositionsPass evaluates edges from the
 * parent and from other nodes, and MeasuringPass sizes children by their content and applies
 * offsets. Each pass can supply edges the other was waiting for, so they repeat until a positions
 * pass gains nothing. Edges that depend on each other in a circle simply keep a sentinel.
 */
#include "AnchorResolver.h"

#include <algorithm>
#include <cmath>

namespace LOOM {

namespace {

// Every computed coordinate stays inside this range, well apart from the sentinels, however
// large the sizes and however long the chains of references.
constexpr long long kCoordLimit = 0x10000000 - 1;

int ClampCoord(long long value) { return static_cast<int>(std::clamp(value, -kCoordLimit, kCoordLimit)); }

// Children without "pos" follow the previous sibling: just after its right edge, level with
// its top.
const LoomPos kFlowLeft{kPosPrevFar, -1, 1, SLayoutSize()};
const LoomPos kFlowTop{kPosPrevNear, -1, 1, SLayoutSize()};

// Moves an edge pair by a fraction of its length.
void ShiftByOffset(LONG& nearEdge, LONG& farEdge, float fraction) {
    // The clamp comes before the cast, because converting a double outside the range of long long
    // is undefined. Both edges move by the same amount: 100 and 200 with a fraction of -0.5 become
    // 50 and 150.
    double shift = std::clamp((farEdge - nearEdge) * static_cast<double>(fraction), -2.0 * kCoordLimit, 2.0 * kCoordLimit);
    nearEdge = ClampCoord(nearEdge + static_cast<long long>(shift));
    farEdge = ClampCoord(farEdge + static_cast<long long>(shift));
}

// A single static instance, since nodes keep pointers to it and to its data. Its item count is 0,
// so a child without usable parameters flows after its previous sibling.
const LoomLayoutParam& FallbackParam() {
    static const LoomLayoutParam param;
    return param;
}

}  // namespace

AnchorResolver::AnchorResolver(ILayoutHost& host) : host_(host) {
    int count = host.GetChildCount();
    nodes_.reserve(count);
    for (int i = 0; i < count; ++i) {
        ILayoutParam* param = host.GetChildParam(i);
        const LoomLayoutParam* own = param ? ObjectCast<LoomLayoutParam>(param) : nullptr;
        if (!own) own = &FallbackParam();
        const LoomLayoutParamStruct& data = own->Data();
        Node node;
        // Only pointers are kept, so the host's parameter objects must outlive the resolver.
        node.param = own;
        node.data = &data;
        node.id = host.GetChildId(i);
        node.scale = host.GetChildScale(i);
        node.rect = RECT{kCoordNotComputed, kCoordNotComputed, kCoordNotComputed, kCoordNotComputed};
        // An offset this close to 0 counts as none; otherwise it would hold back the neighbours
        // for no visible shift.
        node.pendingX = std::fabs(data.offsetX) > 1e-8f;
        node.pendingY = std::fabs(data.offsetY) > 1e-8f;
        node.done = false;
        nodes_.push_back(node);
    }
}

const AnchorResolver::Node* AnchorResolver::FindById(int id) const {
    // Built on the first sibling reference: layouts without any do not pay for it.
    if (!idIndexBuilt_) {
        // Filled from the back, so with duplicate ids the earliest child is written last and wins.
        // The index is never rebuilt, which holds because nodes_ does not change after
        // construction.
        for (int i = static_cast<int>(nodes_.size()) - 1; i >= 0; --i) idIndex_[nodes_[i].id] = i;
        idIndexBuilt_ = true;
    }
    auto it = idIndex_.find(id);
    return it == idIndex_.end() ? nullptr : &nodes_[it->second];
}

// Returns the number of edges found by position plus the lengths found by measuring. The nodes are
// not reset here, so each parent size needs a new resolver.
int AnchorResolver::Resolve(int width, int height) {
    width_ = width;
    height_ = height;
    int total = 0;
    passes_ = 0;
    for (;;) {
        ++passes_;
        int progress = PositionsPass();
        if (progress == 0) break;
        total += progress;
        // Offsets applied while measuring are not counted, but another positions pass always
        // follows and sees the edges they release.
        for (int measured = MeasuringPass(); measured > 0; measured = MeasuringPass()) total += measured;
    }
    return total;
}

// An edge found here already serves later children in the same pass, so a run of flowing children
// with explicit sizes and no offsets settles in one pass. A child that refers to a later sibling
// may have to wait for the next one.
int AnchorResolver::PositionsPass() {
    int progress = 0;
    for (size_t i = 0; i < nodes_.size(); ++i) {
        Node& node = nodes_[i];
        if (node.done) continue;
        const LoomLayoutParamStruct& d = *node.data;
        bool flows = d.count < 2;
        if (!IsResolved(node.rect.left)) {
            node.rect.left = Evaluate(i, flows ? kFlowLeft : d.left, false, width_);
            if (node.rect.left != kCoordUnresolved) ++progress;
        }
        if (!IsResolved(node.rect.top)) {
            node.rect.top = Evaluate(i, flows ? kFlowTop : d.top, true, height_);
            if (node.rect.top != kCoordUnresolved) ++progress;
        }
        if (!IsResolved(node.rect.right) && ResolveFar(i, false, width_)) ++progress;
        if (!IsResolved(node.rect.bottom) && ResolveFar(i, true, height_)) ++progress;
    }
    return progress;
}

bool AnchorResolver::ResolveFar(size_t index, bool vertical, int axis) {
    Node& node = nodes_[index];
    int orientation = vertical ? kLayoutVert : kLayoutHorz;
    LONG nearEdge = vertical ? node.rect.top : node.rect.left;
    LONG& farEdge = vertical ? node.rect.bottom : node.rect.right;
    // Filling the parent needs no near edge, and setting this edge does not count as progress.
    if (node.param->IsMatchParent(orientation)) {
        farEdge = axis;
        return false;
    }
    if (node.param->HasExplicitSize(orientation)) {
        if (!IsResolved(nearEdge)) return false;
        farEdge = ClampCoord(static_cast<long long>(nearEdge) +
                             node.param->GetExplicitSize(orientation).ToPixels(node.scale));
        return true;
    }
    // A length that follows the content is left to MeasuringPass. With fewer than four items there
    // is no far item to evaluate, so the edge stays open.
    if (node.param->IsWrapContent(orientation) || node.data->count != 4) return false;
    farEdge = Evaluate(index, vertical ? node.data->bottom : node.data->right, vertical, axis);
    return farEdge != kCoordUnresolved;
}

int AnchorResolver::NeighbourEdge(const Node& node, bool vertical, bool farEdge) const {
    // A pending offset will still move both edges; handing one out now would tie the other child
    // to a place this one is about to leave.
    if (vertical ? node.pendingY : node.pendingX) return kCoordUnresolved;
    LONG edge = vertical ? (farEdge ? node.rect.bottom : node.rect.top) : (farEdge ? node.rect.right : node.rect.left);
    return IsResolved(edge) ? static_cast<int>(edge) : kCoordUnresolved;
}

int AnchorResolver::Evaluate(size_t index, const LoomPos& pos, bool vertical, int axis) const {
    const Node& node = nodes_[index];
    long long pixels = pos.value.ToPixels(node.scale);
    long long signedPixels = pos.sign < 0 ? -pixels : pixels;
    int base = 0;
    switch (pos.kind) {
        case kPosPlain:
            if (pos.sign > 0) return ClampCoord(pixels);
            // An axis of -1 means the parent's length is unknown, so whatever counts from its end,
            // centre or percentage cannot be computed. Otherwise "-10" in a parent of 300 gives
            // 290.
            if (axis == -1) return kCoordUnresolved;
            return ClampCoord(axis - pixels);
        case kPosCenter:
            if (axis == -1) return kCoordUnresolved;
            return ClampCoord(signedPixels + axis / 2);
        case kPosPercent: {
            if (axis == -1) return kCoordUnresolved;
            float p = std::clamp(pos.value.GetValue(), 0.0f, 100.0f);
            // A negative percentage counts from the far end: "%-25" on an axis of 200 gives (100 -
            // 25) * 200 / 100 = 150.
            float v = pos.sign > 0 ? axis * p / 100.0f : (100.0f - p) * axis / 100.0f;
            return ClampCoord(static_cast<long long>(v));
        }
        case kPosPrevFar:
        case kPosPrevNear:
            // The first child has no previous sibling and counts from the parent's near edge, 0;
            // likewise the last child below uses the parent's length in place of a next sibling.
            base = index > 0 ? NeighbourEdge(nodes_[index - 1], vertical, pos.kind == kPosPrevFar) : 0;
            break;
        case kPosNextNear:
        case kPosNextFar:
            base = index + 1 < nodes_.size() ? NeighbourEdge(nodes_[index + 1], vertical, pos.kind == kPosNextFar)
                                             : axis;
            break;
        case kPosSiblingNear:
        case kPosSiblingFar: {
            const Node* sibling = FindById(pos.refId);
            // An id that no child has falls back to the parent's own edge on the side asked for.
            if (!sibling) {
                base = pos.kind == kPosSiblingNear ? 0 : axis;
            } else {
                base = NeighbourEdge(*sibling, vertical, pos.kind == kPosSiblingFar);
            }
            break;
        }
        default:
            return kCoordUnresolved;
    }
    if (base == kCoordUnresolved) return kCoordUnresolved;
    return ClampCoord(base + signedPixels);
}

// Returns the number of lengths taken from measured content. Children whose left or top is still
// open are skipped, because the far edge is the near edge plus the measured length.
int AnchorResolver::MeasuringPass() {
    int measured = 0;
    for (Node& node : nodes_) {
        if (node.done || !IsResolved(node.rect.left) || !IsResolved(node.rect.top)) continue;
        RECT& r = node.rect;
        bool rightOpen = !IsResolved(r.right), bottomOpen = !IsResolved(r.bottom);
        bool wrapWidth = node.param->IsWrapContent(kLayoutHorz), wrapHeight = node.param->IsWrapContent(kLayoutVert);
        if ((rightOpen && wrapWidth) || (bottomOpen && wrapHeight)) {
            int index = static_cast<int>(&node - nodes_.data());
            // On an open axis the child is offered the parent's whole length, on a settled one its
            // actual length, so that a height can depend on a known width.
            SIZE size = host_.MeasureChild(index, rightOpen ? width_ : r.right - r.left,
                                           bottomOpen ? height_ : r.bottom - r.top);
            if (wrapWidth) {
                r.right = ClampCoord(static_cast<long long>(r.left) + std::max<LONG>(size.cx, 0));
                ++measured;
            }
            if (wrapHeight) {
                r.bottom = ClampCoord(static_cast<long long>(r.top) + std::max<LONG>(size.cy, 0));
                ++measured;
            }
        }
        // The shift is a fraction of the child's own length, so it has to wait for both edges.
        // Clearing the flag makes it apply once and lets NeighbourEdge hand out the edges.
        if (node.pendingX && IsResolved(r.right)) {
            ShiftByOffset(r.left, r.right, node.data->offsetX);
            node.pendingX = false;
        }
        if (node.pendingY && IsResolved(r.bottom)) {
            ShiftByOffset(r.top, r.bottom, node.data->offsetY);
            node.pendingY = false;
        }
        node.done = IsResolved(r.right) && IsResolved(r.bottom) && !node.pendingX && !node.pendingY;
    }
    return measured;
}

}  // namespace LOOM
