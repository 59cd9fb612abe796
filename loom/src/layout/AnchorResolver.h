// The anchor layout's work list and its fixed-point resolution: positions are evaluated
// against the parent, the neighbours in z-order and named siblings, children that follow
// their content are measured, and offsets applied, pass after pass until nothing changes.
#pragma once

#include <windows.h>

#include <unordered_map>
#include <vector>

#include "ILayoutHost.h"
#include "LoomLayoutParam.h"

namespace LOOM {

// Coordinate sentinels: not yet computed, and not computable with what is known so far.
constexpr int kCoordNotComputed = 0x11000000;
constexpr int kCoordUnresolved = 0x12000000;

class AnchorResolver {
public:
    // One work-list node per layout child of the host.
    explicit AnchorResolver(ILayoutHost& host);

    // Resolves against a parent of width x height; answers the number of resolutions.
    int Resolve(int width, int height);

    int GetCount() const { return static_cast<int>(nodes_.size()); }
    // Positions passes the last Resolve ran.
    int GetPassCount() const { return passes_; }
    // The child's rectangle; coordinates that stayed unresolved hold a sentinel.
    const RECT& GetRect(int index) const { return nodes_[index].rect; }
    const LoomLayoutParamStruct& GetParams(int index) const { return *nodes_[index].data; }
    int GetScale(int index) const { return nodes_[index].scale; }
    static bool IsResolved(LONG coordinate) { return coordinate != kCoordNotComputed && coordinate != kCoordUnresolved; }

private:
    struct Node {
        const LoomLayoutParam* param;
        const LoomLayoutParamStruct* data;
        int id;
        int scale;
        RECT rect;
        bool pendingX;
        bool pendingY;
        bool done;  // every coordinate resolved and both offsets applied
    };

    int PositionsPass();
    int MeasuringPass();
    // Right (bottom) from filling the parent, an explicit size or the third (fourth) item;
    // true when that counts as progress.
    bool ResolveFar(size_t index, bool vertical, int axis);
    int Evaluate(size_t index, const LoomPos& pos, bool vertical, int axis) const;
    // An edge of another node, unresolved while its offset on that axis is pending.
    int NeighbourEdge(const Node& node, bool vertical, bool farEdge) const;

    ILayoutHost& host_;
    std::vector<Node> nodes_;
    // The first node with an id: the node a sibling reference counts from.
    const Node* FindById(int id) const;

    mutable std::unordered_map<int, int> idIndex_;
    mutable bool idIndexBuilt_ = false;
    int width_ = 0;
    int height_ = 0;
    int passes_ = 0;
};

}  // namespace LOOM
