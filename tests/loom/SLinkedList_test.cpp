/*
 * Checks the linked list and the chained memory blocks its nodes are cut from. The list tests fill
 * it past one block, empty it again to see when the blocks are freed, and then cover searching,
 * removal, copying and access to an empty list. The block test works on a bare chain, whose head
 * pointer belongs to the caller.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "SLinkedList.h"
#include "SMemBlock.h"

using LOOM::SLinkedList;
using LOOM::SMemBlock;

TEST(SLinkedList, NodesComeFromBlocksAndTheLastRemovalFreesThem) {
    // Blocks hold 10 nodes, so 12 values need a second one. The values lie above 32 bits and would
    // show a truncated pointer.
    SLinkedList<void*> list(10);
    void* values[12];
    for (int i = 0; i < 12; ++i) {
        values[i] = reinterpret_cast<void*>(static_cast<uintptr_t>(0x100000000ull + i));
        ASSERT_NE(list.AddTail(values[i]), nullptr);
    }
    auto* first = list.GetHeadNode();
    EXPECT_EQ(SLinkedList<void*>::Next(first), first + 1) << "a block's first node is used first";
    EXPECT_EQ(list.GetCount(), 12);
    EXPECT_EQ(list.GetTail(), values[11]);

    // Stops with one element left, to show that blocks are kept until the list is really empty.
    for (int i = 11; i >= 1; --i) EXPECT_EQ(list.RemoveTail(), values[i]);
    EXPECT_TRUE(list.HasBlocks());
    EXPECT_EQ(list.RemoveTail(), values[0]);
    EXPECT_FALSE(list.HasBlocks());
    EXPECT_EQ(list.GetHeadNode(), nullptr);
}

TEST(SLinkedList, FindRemoveAddHeadAndCopy) {
    SLinkedList<int> list;
    list.AddTail(2);
    list.AddTail(3);
    list.AddHead(1);
    list.AddTail(2);
    auto* two = list.Find(2);
    ASSERT_NE(two, nullptr);
    // The search starts after the given node. If it included that node, it would return the same
    // one again.
    auto* secondTwo = list.Find(2, two);
    ASSERT_NE(secondTwo, nullptr);
    EXPECT_NE(two, secondTwo);
    EXPECT_EQ(list.Find(9), nullptr);
    list.RemoveAt(two);
    SLinkedList<int> copy;
    list.CopyTo(copy);
    int expected[] = {1, 3, 2};
    int i = 0;
    for (auto* n = copy.GetHeadNode(); n; n = SLinkedList<int>::Next(n)) EXPECT_EQ(n->data_, expected[i++]);
    // Catches a copy that ended early, which the loop alone would let pass.
    EXPECT_EQ(i, 3);
}

TEST(SLinkedList, EmptyListRemovalIsRefused) {
    SLinkedList<int> list;
    EXPECT_THROW(list.RemoveTail(), std::out_of_range);
    EXPECT_THROW(list.RemoveHead(), std::out_of_range);
    EXPECT_THROW(list.GetHead(), std::out_of_range);
}

TEST(SMemBlock, RefusesBlocksBeyond32Bits) {
    SMemBlock* head = nullptr;
    // The product is 2 to the power 32, which wraps to 0 in 32 bits. The request must fail and
    // leave the head as it was.
    EXPECT_EQ(SMemBlock::Create(head, 0x10000, 0x10000), nullptr);
    EXPECT_EQ(head, nullptr);
    SMemBlock* a = SMemBlock::Create(head, 4, 16);
    SMemBlock* b = SMemBlock::Create(head, 4, 16);
    ASSERT_NE(a, nullptr);
    // New blocks go to the front of the chain, so freeing from head covers both.
    EXPECT_EQ(head, b);
    EXPECT_EQ(b->next_, a);
    SMemBlock::FreeChain(head);
}
