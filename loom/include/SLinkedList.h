// Doubly linked list whose nodes are carved out of blocks: a block of blockSize nodes is taken
// when no free node is left, freed nodes are reused, and the blocks go back only when the
// list becomes empty.
#pragma once

#include <windows.h>

#include <new>
#include <stdexcept>

#include "SMemBlock.h"

namespace LOOM {

template <class T>
class SLinkedList {
public:
    struct Node {
        Node* next_;
        Node* prev_;
        T data_;
    };

    explicit SLinkedList(int blockSize = 10) : blockSize_(blockSize > 0 ? blockSize : 1) {}
    ~SLinkedList() { Clear(); }

    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;

    int GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    int GetBlockSize() const { return blockSize_; }
    bool HasBlocks() const { return blocks_ != nullptr; }

    Node* GetHeadNode() const { return head_; }
    Node* GetTailNode() const { return tail_; }
    static Node* Next(const Node* node) { return node ? node->next_ : nullptr; }
    static Node* Prev(const Node* node) { return node ? node->prev_ : nullptr; }

    T& GetHead() {
        if (!head_) throw std::out_of_range("SLinkedList is empty");
        return head_->data_;
    }
    T& GetTail() {
        if (!tail_) throw std::out_of_range("SLinkedList is empty");
        return tail_->data_;
    }

    // Links a new node after the last one; null (list unchanged) when no node block could be made.
    Node* AddTail(const T& value) {
        Node* node = NewNode(value);
        if (!node) return nullptr;
        node->prev_ = tail_;
        node->next_ = nullptr;
        if (tail_) tail_->next_ = node;
        else head_ = node;
        tail_ = node;
        return node;
    }

    Node* AddHead(const T& value) {
        Node* node = NewNode(value);
        if (!node) return nullptr;
        node->prev_ = nullptr;
        node->next_ = head_;
        if (head_) head_->prev_ = node;
        else tail_ = node;
        head_ = node;
        return node;
    }

    void RemoveAt(Node* node) {
        if (!node) return;
        if (node->prev_) node->prev_->next_ = node->next_;
        else head_ = node->next_;
        if (node->next_) node->next_->prev_ = node->prev_;
        else tail_ = node->prev_;
        FreeNode(node);
    }

    T RemoveHead() {
        if (!head_) throw std::out_of_range("SLinkedList is empty");
        T value = head_->data_;
        RemoveAt(head_);
        return value;
    }

    T RemoveTail() {
        if (!tail_) throw std::out_of_range("SLinkedList is empty");
        T value = tail_->data_;
        RemoveAt(tail_);
        return value;
    }

    // The first node after start (from the head when start is null) holding value.
    Node* Find(const T& value, Node* start = nullptr) const {
        for (Node* node = start ? start->next_ : head_; node; node = node->next_) {
            if (node->data_ == value) return node;
        }
        return nullptr;
    }

    // Appends every element, in order, to destination.
    void CopyTo(SLinkedList& destination) const {
        for (Node* node = head_; node; node = node->next_) destination.AddTail(node->data_);
    }

    // Destroys every element and frees all node blocks.
    void Clear() {
        for (Node* node = head_; node;) {
            Node* next = node->next_;
            node->data_.~T();
            node = next;
        }
        SMemBlock::FreeChain(blocks_);
        blocks_ = nullptr;
        head_ = tail_ = free_ = nullptr;
        count_ = 0;
    }

private:
    Node* NewNode(const T& value) {
        if (!free_) {
            SMemBlock* block = SMemBlock::Create(blocks_, static_cast<UINT>(blockSize_), sizeof(Node));
            if (!block) return nullptr;
            // Pushed from the last to the first, so the block's first node is used first.
            auto* nodes = static_cast<Node*>(block->Data());
            for (int i = blockSize_ - 1; i >= 0; --i) {
                nodes[i].next_ = free_;
                free_ = &nodes[i];
            }
        }
        Node* node = free_;
        free_ = free_->next_;
        new (&node->data_) T(value);
        ++count_;
        return node;
    }

    void FreeNode(Node* node) {
        node->data_.~T();
        node->next_ = free_;
        free_ = node;
        if (--count_ == 0) Clear();
    }

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    int count_ = 0;
    Node* free_ = nullptr;
    SMemBlock* blocks_ = nullptr;
    int blockSize_;
};

}  // namespace LOOM
