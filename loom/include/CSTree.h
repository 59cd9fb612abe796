// The framework's general tree: every node keeps its parent, its first and last child, its
// siblings and a value. Nodes are inserted as the first or last child of a node or of the
// (implicit) root, or after a given sibling; deleting a node deletes its subtree. Nodes can
// also be named by handles, with special handles for the root and the insert positions.
// Every walk is a loop, never a recursion, so a tree of any depth is safe. The tree owns its
// nodes in one table (a node's handle stays its address while it lives); the links only
// point.
#pragma once

#include <windows.h>

#include <memory>
#include <utility>
#include <vector>

namespace LOOM {

typedef ULONG_PTR HSTREEITEM;

// Special handles: the invisible parent of the top-level nodes, and the insert positions.
constexpr HSTREEITEM STVI_ROOT = 0xFFFF0000;
constexpr HSTREEITEM STVI_FIRST = 0xFFFF0001;
constexpr HSTREEITEM STVI_LAST = 0xFFFF0002;

template <class T>
class CSTree {
public:
    struct Node {
        Node* parent = nullptr;
        Node* firstChild = nullptr;
        Node* lastChild = nullptr;
        Node* prevSibling = nullptr;
        Node* nextSibling = nullptr;
        T value{};
        size_t slot = 0;  // index of the node's owner in nodes_
    };

    CSTree() = default;
    CSTree(const CSTree&) = delete;
    CSTree& operator=(const CSTree&) = delete;
    // A derived class whose OnNodeFree frees something must empty the tree in its own
    // destructor: from here the override is no longer reached.
    virtual ~CSTree() { DeleteAll(); }

    // Unlinks the node and frees it with its whole subtree.
    virtual void RemoveItem(HSTREEITEM item) { Delete(ToNode(item)); }
    // Called for the value of every freed node.
    virtual void OnNodeFree(T& /*value*/) {}

    // Node interface.

    // The first and last of the root's children.
    Node* GetFirstRoot() const { return firstRoot_; }
    Node* GetLastRoot() const { return lastRoot_; }
    // parent null: a child of the root.
    Node* InsertLast(Node* parent, T value) { return Link(parent, parent ? parent->lastChild : lastRoot_, std::move(value)); }
    Node* InsertFirst(Node* parent, T value) { return Link(parent, nullptr, std::move(value)); }
    void Delete(Node* node) {
        if (!node) return;
        Unlink(node);
        FreeSubtree(node);
    }
    void DeleteAll() {
        while (firstRoot_) {
            Node* top = firstRoot_;
            firstRoot_ = top->nextSibling;
            FreeSubtree(top);
        }
        lastRoot_ = nullptr;
    }

    // Handle interface.

    // Links a new node under parent (STVI_ROOT: top level) after the given sibling, or first
    // or last. A sibling that is not a child of parent inserts nothing: 0.
    HSTREEITEM InsertItem(T value, HSTREEITEM parent = STVI_ROOT, HSTREEITEM after = STVI_LAST) {
        Node* up = parent == STVI_ROOT ? nullptr : ToNode(parent);
        if (parent != STVI_ROOT && !up) return 0;
        Node* previous = nullptr;
        if (after == STVI_LAST) {
            previous = up ? up->lastChild : lastRoot_;
        } else if (after != STVI_FIRST) {
            previous = ToNode(after);
            if (!previous || previous->parent != up) return 0;
        }
        return ToHandle(Link(up, previous, std::move(value)));
    }
    T& GetItemRef(HSTREEITEM item) { return ToNode(item)->value; }
    const T& GetItemRef(HSTREEITEM item) const { return ToNode(item)->value; }
    // The parent, or 0 for a top-level node.
    HSTREEITEM GetParentItem(HSTREEITEM item) const {
        Node* node = ToNode(item);
        return node ? ToHandle(node->parent) : 0;
    }
    // The first (or last) child; STVI_ROOT gives the first (or last) top-level node.
    HSTREEITEM GetChildItem(HSTREEITEM item, BOOL first = TRUE) const {
        if (item == STVI_ROOT) return ToHandle(first ? firstRoot_ : lastRoot_);
        Node* node = ToNode(item);
        if (!node) return 0;
        return ToHandle(first ? node->firstChild : node->lastChild);
    }
    HSTREEITEM GetNextSiblingItem(HSTREEITEM item) const {
        Node* node = ToNode(item);
        return node ? ToHandle(node->nextSibling) : 0;
    }
    HSTREEITEM GetPrevSiblingItem(HSTREEITEM item) const {
        Node* node = ToNode(item);
        return node ? ToHandle(node->prevSibling) : 0;
    }
    HSTREEITEM GetRootItem() const { return ToHandle(firstRoot_); }
    // The depth-first successor: the first child, else the next sibling, else the next
    // sibling of the nearest ancestor that has one.
    HSTREEITEM GetNextItem(HSTREEITEM item) const {
        Node* node = ToNode(item);
        if (!node) return 0;
        if (node->firstChild) return ToHandle(node->firstChild);
        return ToHandle(NextSkippingChildren(node));
    }
    // The successor that skips the node's own subtree.
    HSTREEITEM GetNextItemSkippingChildren(HSTREEITEM item) const { return ToHandle(NextSkippingChildren(ToNode(item))); }
    // TRUE when the node belongs to this tree: its top-level ancestor is one of the top-level
    // nodes.
    BOOL IsItemOfTree(HSTREEITEM item) const {
        Node* node = ToNode(item);
        if (!node) return FALSE;
        while (node->parent) node = node->parent;
        for (Node* top = firstRoot_; top; top = top->nextSibling) {
            if (top == node) return TRUE;
        }
        return FALSE;
    }
    void DeleteAllItems() { DeleteAll(); }

    static Node* ToNode(HSTREEITEM item) {
        if (item == 0 || item == STVI_ROOT || item == STVI_FIRST || item == STVI_LAST) return nullptr;
        return reinterpret_cast<Node*>(item);
    }
    static HSTREEITEM ToHandle(Node* node) { return reinterpret_cast<HSTREEITEM>(node); }

private:
    // Links a new node under parent after previous (null: first).
    Node* Link(Node* parent, Node* previous, T value) {
        nodes_.push_back(std::make_unique<Node>());
        Node* node = nodes_.back().get();
        node->slot = nodes_.size() - 1;
        node->value = std::move(value);
        node->parent = parent;
        Node*& first = parent ? parent->firstChild : firstRoot_;
        Node*& last = parent ? parent->lastChild : lastRoot_;
        node->prevSibling = previous;
        node->nextSibling = previous ? previous->nextSibling : first;
        if (node->nextSibling) node->nextSibling->prevSibling = node;
        else last = node;
        if (previous) previous->nextSibling = node;
        else first = node;
        return node;
    }
    static Node* NextSkippingChildren(Node* node) {
        for (; node; node = node->parent) {
            if (node->nextSibling) return node->nextSibling;
        }
        return nullptr;
    }
    void Unlink(Node* node) {
        Node*& first = node->parent ? node->parent->firstChild : firstRoot_;
        Node*& last = node->parent ? node->parent->lastChild : lastRoot_;
        if (node->prevSibling) node->prevSibling->nextSibling = node->nextSibling;
        else first = node->nextSibling;
        if (node->nextSibling) node->nextSibling->prevSibling = node->prevSibling;
        else last = node->prevSibling;
        node->parent = node->prevSibling = node->nextSibling = nullptr;
    }
    // Post-order without recursion: down to a leaf, free it, go on with its next sibling or,
    // after the last one, with its parent, whose children are then all gone.
    void FreeSubtree(Node* top) {
        Node* node = top;
        while (node) {
            while (node->firstChild) node = node->firstChild;
            Node* next = nullptr;
            if (node != top) {
                next = node->nextSibling ? node->nextSibling : node->parent;
                if (!node->nextSibling) node->parent->firstChild = nullptr;
            }
            OnNodeFree(node->value);
            Free(node);
            node = next;
        }
    }
    // The last node takes the freed one's place in the table.
    void Free(Node* node) {
        const size_t slot = node->slot;
        nodes_[slot] = std::move(nodes_.back());
        nodes_[slot]->slot = slot;
        nodes_.pop_back();
    }

    Node* firstRoot_ = nullptr;
    Node* lastRoot_ = nullptr;
    std::vector<std::unique_ptr<Node>> nodes_;
};

}  // namespace LOOM
