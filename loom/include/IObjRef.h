// Reference counting of every framework object. A new object has count 1 (its creator's
// reference); the Release that brings the count to 0 destroys it on the calling thread.
#pragma once

#include <windows.h>

namespace LOOM {

struct IObjRef {
    virtual LONG AddRef() = 0;
    virtual LONG Release() = 0;
    virtual void OnLastRelease() = 0;

protected:
    ~IObjRef() = default;
};

// The count-holding implementation over an interface derived from IObjRef.
template <class T>
class TObjRefImpl : public T {
public:
    TObjRefImpl() = default;
    TObjRefImpl(const TObjRefImpl&) = delete;
    TObjRefImpl& operator=(const TObjRefImpl&) = delete;
    virtual ~TObjRefImpl() = default;

    LONG AddRef() override { return InterlockedIncrement(&refCount_); }

    LONG Release() override {
        LONG count = InterlockedDecrement(&refCount_);
        if (count == 0) OnLastRelease();
        return count;
    }

    void OnLastRelease() override { delete this; }  // the last Release frees the object

protected:
    LONG refCount_ = 1;
};

// The count holder of a class whose first base is something else (the window): the last
// release destroys the whole object, not just this base.
template <class T, class TWhole>
class TObjRefImpl2 : public TObjRefImpl<T> {
public:
    void OnLastRelease() override { delete static_cast<TWhole*>(this); }  // the last Release frees the object
};

}  // namespace LOOM
