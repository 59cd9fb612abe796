// The rich-edit context-menu template the system resources provide: a copy of their
// "editmenu" element, empty without them.
#pragma once

#include <pugixml.hpp>

#include "SSingleton2.h"
#include "SXml.h"

namespace LOOM {

class SRicheditMenuDef : public SSingleton2<SRicheditMenuDef, 9> {
public:
    SRicheditMenuDef() = default;

    // Replaces the kept copy.
    void SetMenuTemplate(pugi::xml_node editmenu);
    // The kept element; empty when none was given.
    pugi::xml_node GetMenuTemplate() const { return doc_.first_child(); }

private:
    SXmlDoc doc_;
};

}  // namespace LOOM
