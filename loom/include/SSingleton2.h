// Base of the application's inner services: the live instance of each service class is
// reachable through its class, and each class knows its index among the services.
#pragma once

namespace LOOM {

template <class T, int Index>
class SSingleton2 {
public:
    static constexpr int kSingletonIndex = Index;

    // The base is kept while the whole object is being built: it is a T only once built.
    SSingleton2() { instance_ = this; }
    virtual ~SSingleton2() {
        if (instance_ == this) instance_ = nullptr;
    }
    SSingleton2(const SSingleton2&) = delete;
    SSingleton2& operator=(const SSingleton2&) = delete;

    // The live instance, or null when none exists.
    static T* GetSingletonPtr() { return static_cast<T*>(instance_); }

private:
    static inline SSingleton2* instance_ = nullptr;
};

}  // namespace LOOM
