// A general tree: every node keeps its parent, its first and last child, its siblings and a
// value. Nodes are inserted as the first or last child of a node or of the (implicit) root;
// deleting a node deletes its subtree.
#pragma once

namespace LOOM {

template <class T>
class CSTree {
public:
    struct Node {
        Node* parent = nullptr;
        Node* firstChild = nullptr;
        Node* lastChild = nullptr;
        Node* prevSibling = nullptr;
        Node* nextSibling = nullptr;
        T value;
    };

    CSTree() = default;
    ~CSTree() { DeleteAll(); }
    CSTree(const CSTree&) = delete;
    CSTree& operator=(const CSTree&) = delete;

    // The first and last of the root's children.
    Node* GetFirstRoot() const { return firstRoot_; }
    Node* GetLastRoot() const { return lastRoot_; }

    // parent null: a child of the root.
    Node* InsertLast(Node* parent, const T& value) {
        Node* node = new Node;
        node->value = value;
        node->parent = parent;
        Node*& first = parent ? parent->firstChild : firstRoot_;
        Node*& last = parent ? parent->lastChild : lastRoot_;
        node->prevSibling = last;
        if (last) last->nextSibling = node;
        else first = node;
        last = node;
        return node;
    }

    Node* InsertFirst(Node* parent, const T& value) {
        Node* node = new Node;
        node->value = value;
        node->parent = parent;
        Node*& first = parent ? parent->firstChild : firstRoot_;
        Node*& last = parent ? parent->lastChild : lastRoot_;
        node->nextSibling = first;
        if (first) first->prevSibling = node;
        else last = node;
        first = node;
        return node;
    }

    void Delete(Node* node) {
        if (!node) return;
        Node*& first = node->parent ? node->parent->firstChild : firstRoot_;
        Node*& last = node->parent ? node->parent->lastChild : lastRoot_;
        if (node->prevSibling) node->prevSibling->nextSibling = node->nextSibling;
        else first = node->nextSibling;
        if (node->nextSibling) node->nextSibling->prevSibling = node->prevSibling;
        else last = node->prevSibling;
        FreeSubtree(node);
    }

    void DeleteAll() {
        for (Node* node = firstRoot_; node;) {
            Node* next = node->nextSibling;
            FreeSubtree(node);
            node = next;
        }
        firstRoot_ = lastRoot_ = nullptr;
    }

private:
    // Iterative over siblings, recursive over depth only: trees here are shallow and wide.
    static void FreeSubtree(Node* node) {
        for (Node* child = node->firstChild; child;) {
            Node* next = child->nextSibling;
            FreeSubtree(child);
            child = next;
        }
        delete node;
    }

    Node* firstRoot_ = nullptr;
    Node* lastRoot_ = nullptr;
};

}  // namespace LOOM
