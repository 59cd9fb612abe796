// Growable array of the framework. Storage is zero-filled and elements are moved bytewise
// when it grows, so an element type must tolerate being moved by copying its bytes (strings,
// pointers and plain values do). Indexing is checked.
#pragma once

#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

#include "MemAlloc.h"

namespace LOOM {

template <class T>
class SDynArray {
public:
    explicit SDynArray(int growBy = 0) : growBy_(growBy < 0 ? 0 : growBy) {}
    ~SDynArray() { RemoveAll(); }

    SDynArray(const SDynArray&) = delete;
    SDynArray& operator=(const SDynArray&) = delete;

    int GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    int GetCapacity() const { return capacity_; }
    int GetGrowBy() const { return growBy_; }
    T* GetData() { return data_; }
    const T* GetData() const { return data_; }

    T& operator[](int index) { return At(index); }
    const T& operator[](int index) const { return At(index); }
    T& GetAt(int index) { return At(index); }
    const T& GetAt(int index) const { return At(index); }

    // True when the array can hold n elements, growing it by the growth rule if needed;
    // false (array unchanged) when memory runs out.
    bool EnsureCapacity(int n) {
        if (n <= capacity_) return true;
        int target;
        if (data_) {
            int step = growBy_ ? growBy_ : AutomaticStep(count_);
            target = capacity_ > INT_MAX - step ? INT_MAX : capacity_ + step;
        } else {
            target = growBy_;
        }
        if (target < n) target = n;
        if (static_cast<size_t>(target) > SIZE_MAX / sizeof(T)) return false;
        auto* storage = static_cast<T*>(MemCalloc(static_cast<size_t>(target), sizeof(T)));
        if (!storage) return false;
        if (data_) {
            CopyElements(storage, data_, count_);
            MemFree(data_);
        }
        data_ = storage;
        capacity_ = target;
        return true;
    }

    // Appends an element; returns its index, or -1 when the storage could not grow (nothing
    // is written then).
    int Add(const T& value) {
        if (Contains(&value)) return Add(T(value));  // growing would free the element first
        if (count_ == INT_MAX || !EnsureCapacity(count_ + 1)) return -1;
        new (data_ + count_) T(value);
        return count_++;
    }

    // Inserts before index (0 to count); false for an index outside that range or when the
    // storage could not grow.
    bool InsertAt(int index, const T& value) {
        if (index < 0 || index > count_ || count_ == INT_MAX) return false;
        if (Contains(&value)) return InsertAt(index, T(value));
        if (!EnsureCapacity(count_ + 1)) return false;
        std::memmove(static_cast<void*>(data_ + index + 1), data_ + index, sizeof(T) * (count_ - index));
        new (data_ + index) T(value);
        ++count_;
        return true;
    }

    // Removes n elements from index; false when the range is not inside the array.
    bool RemoveAt(int index, int n = 1) {
        if (index < 0 || n < 0 || index > count_ || n > count_ - index) return false;
        for (int i = index; i < index + n; ++i) data_[i].~T();
        std::memmove(static_cast<void*>(data_ + index), data_ + index + n, sizeof(T) * (count_ - index - n));
        count_ -= n;
        std::memset(static_cast<void*>(data_ + count_), 0, sizeof(T) * n);
        return true;
    }

    // Destroys every element and releases the storage.
    void RemoveAll() {
        for (int i = 0; i < count_; ++i) data_[i].~T();
        MemFree(data_);
        data_ = nullptr;
        count_ = 0;
        capacity_ = 0;
    }

    // Copies n elements bytewise. A null destination or source with n > 0 is refused as an
    // invalid parameter (errno EINVAL) and copies nothing.
    static bool CopyElements(T* destination, const T* source, int n) {
        if (n <= 0) return true;
        if (!destination || !source) {
            errno = EINVAL;
            return false;
        }
        std::memcpy(static_cast<void*>(destination), source, sizeof(T) * static_cast<size_t>(n));
        return true;
    }

    // The growth step of an array without a fixed one: small arrays grow by 4, mid-size ones by
    // an eighth of their count, large ones by 1024.
    static int AutomaticStep(int count) {
        if (count < 32) return 4;
        if (count <= 8199) return count / 8;
        return 1024;
    }

private:
    bool Contains(const T* p) const { return data_ && p >= data_ && p < data_ + count_; }

    T& At(int index) const {
        if (index < 0 || index >= count_) throw std::out_of_range("SDynArray index out of range");
        return data_[index];
    }

    T* data_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
    int growBy_ = 0;
};

}  // namespace LOOM
