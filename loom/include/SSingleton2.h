// Base of the application's inner services: the live instance of each service class is
// reachable through its class, and each class knows its index among the services.
#pragma once

namespace LOOM {

template <class T, int Index>
class SSingleton2 {
public:
    static constexpr int kSingletonIndex = Index;

    SSingleton2() { instance_ = static_cast<T*>(this); }
    virtual ~SSingleton2() {
        if (instance_ == static_cast<T*>(this)) instance_ = nullptr;
    }
    SSingleton2(const SSingleton2&) = delete;
    SSingleton2& operator=(const SSingleton2&) = delete;

    // The live instance, or null when none exists.
    static T* GetSingletonPtr() { return instance_; }

private:
    static inline T* instance_ = nullptr;
};

}  // namespace LOOM
