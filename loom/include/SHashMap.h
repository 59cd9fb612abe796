// Chained hash map of the framework. Bin counts come from a fixed prime table; the map grows
// and shrinks by itself when its element count crosses limits derived from the bin count,
// and its nodes are carved from blocks with a free list.
#pragma once

#include <windows.h>

#include <cstdint>
#include <new>
#include <type_traits>

#include "MemAlloc.h"
#include "SMemBlock.h"
#include "TStringT.h"

namespace LOOM {

// Hash and equality of a key type. Integer keys (timer ids, window handles) hash to themselves.
template <class K>
struct SHashTraits {
    static UINT Hash(const K& key) {
        if constexpr (std::is_pointer_v<K>) return static_cast<UINT>(reinterpret_cast<uintptr_t>(key));
        else return static_cast<UINT>(key);
    }
    static bool Equal(const K& a, const K& b) { return a == b; }
};

// Strings hash as h = h x 33 + unit over their UTF-16 units (a character outside the basic
// plane contributes its two surrogates), in 32-bit wrapping arithmetic.
template <>
struct SHashTraits<TStringT<wchar_t>> {
    static UINT Hash(const TStringT<wchar_t>& key) { return HashText(key); }
    static bool Equal(const TStringT<wchar_t>& a, const TStringT<wchar_t>& b) { return a == b; }

    static UINT HashText(const wchar_t* text) {
        UINT h = 0;
        for (; *text; ++text) {
            auto c = static_cast<UINT>(*text);
            if (c >= 0x10000 && c <= 0x10FFFF) {
                c -= 0x10000;
                h = h * 33 + (0xD800 + (c >> 10));
                h = h * 33 + (0xDC00 + (c & 0x3FF));
            } else {
                h = h * 33 + c;
            }
        }
        return h;
    }
};

// The prime bin counts, ended by a sentinel.
extern const UINT kHashMapPrimes[];

template <class K, class V, class KTraits = SHashTraits<K>>
class SHashMap {
public:
    struct Node {
        K key_;
        V value_;
        Node* next_;
        UINT hash_;
    };

    explicit SHashMap(UINT binCount = 17, float optimalLoad = 0.75f, float lowFactor = 0.25f,
                      float highFactor = 2.25f, UINT blockSize = 10)
        : binCount_(binCount ? binCount : 17),
          optimalLoad_(optimalLoad),
          lowFactor_(lowFactor),
          highFactor_(highFactor),
          blockSize_(blockSize ? blockSize : 1) {
        ComputeResizeLimits();
    }
    ~SHashMap() { RemoveAll(); }

    SHashMap(const SHashMap&) = delete;
    SHashMap& operator=(const SHashMap&) = delete;

    UINT GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    UINT GetBinCount() const { return binCount_; }
    UINT GetUpperLimit() const { return upperLimit_; }
    UINT GetLowerLimit() const { return lowerLimit_; }
    bool HasBins() const { return bins_ != nullptr; }
    bool HasNodeBlocks() const { return blocks_ != nullptr; }

    Node* Lookup(const K& key) const {
        UINT bin, hash;
        Node* prev;
        return FindNode(key, bin, hash, prev);
    }

    Node* FindNode(const K& key, UINT& bin, UINT& hash, Node*& prev) const {
        hash = KTraits::Hash(key);
        bin = hash % binCount_;
        prev = nullptr;
        if (!bins_) return nullptr;
        for (Node* node = bins_[bin]; node; prev = node, node = node->next_) {
            if (node->hash_ == hash && KTraits::Equal(node->key_, key)) return node;
        }
        return nullptr;
    }

    // The value under key; an absent key is inserted first with a value-initialised value.
    // Throws std::bad_alloc, leaving the map untouched, when the insertion cannot allocate.
    V& ValueAt(const K& key) {
        UINT bin, hash;
        Node* prev;
        if (Node* node = FindNode(key, bin, hash, prev)) return node->value_;
        return Insert(key, hash)->value_;
    }

    BOOL RemoveKey(const K& key) {
        UINT bin, hash;
        Node* prev;
        Node* node = FindNode(key, bin, hash, prev);
        if (!node) return FALSE;
        if (prev) prev->next_ = node->next_;
        else bins_[bin] = node->next_;
        FreeNode(node);
        return TRUE;
    }

    void RemoveAll() {
        ++rehashLock_;
        if (bins_) {
            for (UINT i = 0; i < binCount_; ++i) {
                for (Node* node = bins_[i]; node;) {
                    Node* next = node->next_;
                    FreeNode(node);
                    node = next;
                }
            }
            MemFree(bins_);
            bins_ = nullptr;
        }
        count_ = 0;
        FreeNodeBlocks();
        --rehashLock_;
    }

    Node* FirstNode() const {
        if (count_ == 0 || !bins_) return nullptr;
        return FirstNodeFrom(0);
    }

    Node* NextNode(const Node* node) const {
        if (!node) return nullptr;
        if (node->next_) return node->next_;
        return FirstNodeFrom(node->hash_ % binCount_ + 1);
    }

    // Replaces the (node-free) bin array by n bins, allocated when asked. FALSE when the map
    // still holds nodes, n is 0, or the allocation fails (the map then has no bins).
    BOOL InitBins(UINT n, bool allocate) {
        if (n == 0 || count_ > 0) return FALSE;
        MemFree(bins_);
        bins_ = nullptr;
        binCount_ = n;
        ComputeResizeLimits();
        if (allocate) {
            bins_ = static_cast<Node**>(MemCalloc(n, sizeof(Node*)));
            if (!bins_) return FALSE;
        }
        return TRUE;
    }

    // Moves every node to n bins (0: the size PickSize chooses). A failed allocation leaves the
    // map as it was.
    void Rehash(UINT n = 0) {
        if (n == 0) n = PickSize(count_);
        if (n == binCount_) return;
        if (!bins_) {
            binCount_ = n;
            ComputeResizeLimits();
            return;
        }
        auto** bins = static_cast<Node**>(MemCalloc(n, sizeof(Node*)));
        if (!bins) return;
        for (UINT i = 0; i < binCount_; ++i) {
            for (Node* node = bins_[i]; node;) {
                Node* next = node->next_;
                UINT target = node->hash_ % n;
                node->next_ = bins[target];
                bins[target] = node;
                node = next;
            }
        }
        MemFree(bins_);
        bins_ = bins;
        binCount_ = n;
        ComputeResizeLimits();
    }

    UINT PickSize(UINT count) const {
        auto wanted = static_cast<UINT>(static_cast<float>(count) / optimalLoad_);
        if (wanted <= 17) return 17;
        for (const UINT* prime = kHashMapPrimes; *prime != 0xFFFFFFFFu; ++prime) {
            if (*prime >= wanted) return *prime;
        }
        return wanted;
    }

    void ComputeResizeLimits() {
        upperLimit_ = static_cast<UINT>(static_cast<float>(binCount_) * highFactor_);
        lowerLimit_ = static_cast<UINT>(static_cast<float>(binCount_) * lowFactor_);
        if (lowerLimit_ < 17) lowerLimit_ = 0;
    }

    void FreeNodeBlocks() {
        free_ = nullptr;
        SMemBlock::FreeChain(blocks_);
        blocks_ = nullptr;
    }

private:
    Node* FirstNodeFrom(UINT bin) const {
        for (; bin < binCount_; ++bin) {
            if (bins_[bin]) return bins_[bin];
        }
        return nullptr;
    }

    Node* Insert(const K& key, UINT hash) {
        bool madeBins = false;
        if (!bins_) {
            if (!InitBins(binCount_, true)) throw std::bad_alloc();
            madeBins = true;
        }
        if (!free_) {
            SMemBlock* block = SMemBlock::Create(blocks_, blockSize_, sizeof(Node));
            if (!block) {
                if (madeBins) InitBins(binCount_, false);
                throw std::bad_alloc();
            }
            // Pushed from the last to the first, so the block's first node is taken first.
            auto* nodes = static_cast<Node*>(block->Data());
            for (UINT i = blockSize_; i-- > 0;) {
                nodes[i].next_ = free_;
                free_ = &nodes[i];
            }
        }
        Node* node = free_;
        Node* nextFree = node->next_;
        new (&node->key_) K(key);
        new (&node->value_) V();
        free_ = nextFree;
        node->hash_ = hash;
        UINT bin = hash % binCount_;
        node->next_ = bins_[bin];
        bins_[bin] = node;
        ++count_;
        if (count_ > upperLimit_ && rehashLock_ == 0) Rehash(PickSize(count_));
        return node;
    }

    void FreeNode(Node* node) {
        node->key_.~K();
        node->value_.~V();
        node->next_ = free_;
        free_ = node;
        --count_;
        if (count_ < lowerLimit_ && rehashLock_ == 0) Rehash(PickSize(count_));
        if (count_ == 0) FreeNodeBlocks();
    }

    Node** bins_ = nullptr;
    UINT count_ = 0;
    UINT binCount_;
    float optimalLoad_;
    float lowFactor_;
    float highFactor_;
    UINT upperLimit_ = 0;
    UINT lowerLimit_ = 0;
    LONG rehashLock_ = 0;
    UINT blockSize_;
    SMemBlock* blocks_ = nullptr;
    Node* free_ = nullptr;
};

}  // namespace LOOM
