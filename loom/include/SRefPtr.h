// Counted pointer: holds one reference to the object it points at.
#pragma once

#include <new>
#include <utility>

namespace LOOM {

template <class T>
class SRefPtr {
public:
    SRefPtr() = default;
    // Takes an extra reference to the object.
    SRefPtr(T* object) : object_(object) {  // NOLINT: converts like the raw pointer it holds
        if (object_) object_->AddRef();
    }
    SRefPtr(const SRefPtr& other) : SRefPtr(other.object_) {}
    SRefPtr(SRefPtr&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    template <class U>
    SRefPtr(SRefPtr<U>&& other) noexcept : object_(other.Detach()) {}
    ~SRefPtr() {
        if (object_) object_->Release();
    }

    T* operator=(T* object) {
        if (object == object_) return object_;
        if (object_) object_->Release();
        object_ = object;
        if (object_) object_->AddRef();
        return object_;
    }
    T* operator=(const SRefPtr& other) { return *this = other.object_; }
    // Takes over the other's reference.
    template <class U>
    T* operator=(SRefPtr<U>&& other) {
        Attach(other.Detach());
        return object_;
    }

    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    operator T*() const { return object_; }
    T* Get() const { return object_; }

    // Stores a pointer whose reference the caller hands over (a freshly created object).
    void Attach(T* object) {
        if (object_) object_->Release();
        object_ = object;
    }
    // Hands the held reference to the caller.
    T* Detach() {
        T* object = object_;
        object_ = nullptr;
        return object;
    }
    void Reset() { Attach(nullptr); }
    // Releases what it holds and gives the address into which a creator function writes a new
    // object with its creator's reference (the Create...(T** out) functions).
    T** Receive() {
        Reset();
        return &object_;
    }

private:
    T* object_ = nullptr;
};

// A new counted object held by its one first reference.
template <class T, class... Args>
SRefPtr<T> MakeRef(Args&&... args) {
    SRefPtr<T> made;
    made.Attach(new T(std::forward<Args>(args)...));  // freed by its last Release
    return made;
}

// A new counted object whose creator's reference the caller takes over, or null when memory
// runs out: for the functions that hand a new object out by pointer.
template <class T, class... Args>
T* NewRef(Args&&... args) {
    return new (std::nothrow) T(std::forward<Args>(args)...);  // the caller's reference; its last Release frees
}

// The body of a Create...(I** out) function: *out receives a new counted object with its
// creator's reference, or null when memory runs out; true when there is one.
template <class T, class I, class... Args>
bool CreateRefInto(I** out, Args&&... args) {
    *out = NewRef<T>(std::forward<Args>(args)...);
    return *out != nullptr;
}

}  // namespace LOOM
