// Default attributes per window class from a UI definition's "objattr" section; a class's
// element also carries what its ancestors set and it does not.
#pragma once

#include <pugixml.hpp>

#include "IObjRef.h"
#include "SHashMap.h"
#include "SXml.h"
#include "TStringT.h"

namespace LOOM {

class SObjDefAttr : public TObjRefImpl<IObjRef> {
public:
    SObjDefAttr() = default;

    // FALSE for an empty element.
    BOOL Load(pugi::xml_node objattr);
    // The class's element, else its nearest ancestor's; empty when none has one.
    pugi::xml_node FindDefaults(const wchar_t* className) const;

private:
    void InheritFromBases();

    SXmlDoc doc_;
    SHashMap<TStringT<wchar_t>, pugi::xml_node> classes_;
};

}  // namespace LOOM
