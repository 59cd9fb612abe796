// The registry of object factories, keyed by lower-cased tag and kind: creates objects by
// tag, names base classes and gives new windows the UI definition's default attributes.
#pragma once

#include <memory>

#include "SCmnMap.h"
#include "SObjectFactory.h"

namespace LOOM {

class SObjectFactoryMgr : public SCmnMap<std::unique_ptr<SObjectFactory>, SObjectInfo> {
public:
    SObjectFactoryMgr();
    ~SObjectFactoryMgr() override;

    // Stores a clone of the factory; FALSE, nothing changed, when its key is taken and
    // replace is FALSE. The caller keeps its factory.
    BOOL InstallFactory(const SObjectFactory* factory, BOOL replace);

    template <class T>
    BOOL AddClassFactory(const wchar_t* baseTag) {
        TplSObjectFactory<T> factory(baseTag);
        return InstallFactory(&factory, FALSE);
    }

    // A new object with one reference and its class defaults applied; null (and a warning
    // in the log) for an unregistered key.
    IObject* CreateObject(const SObjectInfo& key) const;
    // The key of the base class; the empty key for an unregistered key or a class that
    // names itself as its base.
    SObjectInfo GetBaseObjectInfo(const SObjectInfo& key) const;
    // For windows: the defaults of the class from the current UI definition, "class" first.
    void ApplyDefaultAttributes(IObject* object) const;

    const SObjectFactory* GetFactory(const SObjectInfo& key) const;
    int GetFactoryCount() const;
};

}  // namespace LOOM
