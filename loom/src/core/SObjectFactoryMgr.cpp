/*
 * Keeps one factory per class name and kind, and creates objects through them. CreateObject finds
 * the factory, makes the object and, for windows, applies the defaults of the current UI
 * definition before returning it. GetBaseObjectInfo supplies the chain that the defaults lookup
 * climbs.
 */
#include "SObjectFactoryMgr.h"

#include <cwchar>

#include "SLog.h"
#include "SObjDefAttr.h"
#include "SUiDef.h"
#include "SXml.h"

namespace LOOM {

// Counted objects give up one reference and may live on if others hold them.
void ReleaseObject(IObject* object) {
    if (auto* counted = dynamic_cast<IObjRef*>(object)) {
        counted->Release();
    } else {
        delete object;  // an uncounted object is its creator's alone
    }
}

SObjectFactoryMgr::SObjectFactoryMgr() = default;

SObjectFactoryMgr::~SObjectFactoryMgr() = default;

// The map owns a clone, so the caller keeps its own factory. A key already present is refused
// unless replace is set, in which case the old factory is removed first.
BOOL SObjectFactoryMgr::InstallFactory(const SObjectFactory* factory, BOOL replace) {
    if (!factory) return FALSE;
    SObjectInfo key = factory->GetObjectInfo();
    if (GetMap()->Lookup(key)) {
        if (!replace) return FALSE;
        RemoveKeyObject(key);
    }
    return AddKeyObject(key, std::unique_ptr<SObjectFactory>(factory->Clone()));
}

const SObjectFactory* SObjectFactoryMgr::GetFactory(const SObjectInfo& key) const {
    auto* node = GetMap()->Lookup(key);
    return node ? node->value_.get() : nullptr;
}

int SObjectFactoryMgr::GetFactoryCount() const { return static_cast<int>(GetMap()->GetCount()); }

IObject* SObjectFactoryMgr::CreateObject(const SObjectInfo& key) const {
    const SObjectFactory* factory = GetFactory(key);
    if (!factory) {
        LOOM_LOG(kLogWarning, "LOOM::SObjectFactoryMgr::CreateObject", "Warning: no ojbect %S of type:%d in LOOM!!",
                 static_cast<const wchar_t*>(key.GetName()), key.GetKind());
        return nullptr;
    }
    IObject* object = factory->NewObject();
    if (object) ApplyDefaultAttributes(object);
    return object;
}

SObjectInfo SObjectFactoryMgr::GetBaseObjectInfo(const SObjectInfo& key) const {
    const SObjectFactory* factory = GetFactory(key);
    if (!factory) return SObjectInfo();
    const wchar_t* base = factory->GetBaseClassTag();
    // An empty info ends the chain, so a class that names itself as base stops the climb here.
    if (!base || std::wcscmp(base, key.GetName()) == 0) return SObjectInfo();
    return SObjectInfo(base, key.GetKind());
}

// Does nothing for other kinds, or when the definition, its defaults or an entry for the class is
// absent.
void SObjectFactoryMgr::ApplyDefaultAttributes(IObject* object) const {
    if (!object || object->GetObjectKind() != kObjectKindWindow) return;
    SUiDef* uidef = SUiDef::GetSingletonPtr();
    SUiDefInfo* definition = uidef ? uidef->GetUiDef() : nullptr;
    SObjDefAttr* defaults = definition ? definition->GetObjDefAttr() : nullptr;
    if (!defaults) return;
    pugi::xml_node node = defaults->FindDefaults(object->GetClassTag());
    if (!node) return;
    // The style class goes first, so that the class's own defaults override it.
    pugi::xml_attribute styleClass = XmlAttribute(node, L"class");
    if (styleClass) {
        // The mark makes the loop below skip this attribute, which would otherwise be applied
        // twice. It is cleared afterwards because the node is shared by later objects.
        SetXmlUserData(styleClass, 1);
        object->ApplyAttribute(XmlName(styleClass), XmlValue(styleClass), TRUE);
    }
    for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
        if (GetXmlUserData(attr) != 0) continue;
        object->ApplyAttribute(XmlName(attr), XmlValue(attr), TRUE);
    }
    if (styleClass) SetXmlUserData(styleClass, 0);
}

}  // namespace LOOM
