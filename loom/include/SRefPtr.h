// Counted pointer: holds one reference to the object it points at.
#pragma once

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

    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    operator T*() const { return object_; }
    T* Get() const { return object_; }

    // Stores a pointer whose reference the caller hands over (a freshly created object).
    void Attach(T* object) {
        if (object_) object_->Release();
        object_ = object;
    }

private:
    T* object_ = nullptr;
};

}  // namespace LOOM
