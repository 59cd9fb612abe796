// A factory makes objects of one class by its XML tag; the registry keeps a clone of each.
#pragma once

#include "IObjRef.h"
#include "IObject.h"
#include "SObjectInfo.h"
#include "SRefPtr.h"

namespace LOOM {

class SObjectFactory {
public:
    virtual ~SObjectFactory() = default;
    // A new object of the class with one reference for the caller.
    virtual IObject* NewObject() const = 0;
    virtual const wchar_t* GetBaseClassTag() const = 0;
    // The class's tag (lower-cased) and kind.
    virtual SObjectInfo GetObjectInfo() const = 0;
    virtual SObjectFactory* Clone() const = 0;
};

// The factory of a class declared with LOOM_CLASS_NAME and a constructor without arguments.
// The base tag is a literal of the registration table.
template <class T>
class TplSObjectFactory : public SObjectFactory {
public:
    explicit TplSObjectFactory(const wchar_t* baseTag) : baseTag_(baseTag) {}

    IObject* NewObject() const override { return static_cast<IObject*>(NewRef<T>()); }
    const wchar_t* GetBaseClassTag() const override { return baseTag_; }
    SObjectInfo GetObjectInfo() const override { return SObjectInfo(T::StaticClassTag(), T::StaticObjectKind()); }
    SObjectFactory* Clone() const override { return new TplSObjectFactory<T>(baseTag_); }  // the caller owns the copy

private:
    const wchar_t* baseTag_;
};

// Gives back the creator's reference of an object a factory made (every one is counted).
void ReleaseObject(IObject* object);

}  // namespace LOOM
