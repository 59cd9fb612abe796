/*
 * Keeps its own copy of a menu template; a null node clears it.
 */
#include "SRicheditMenuDef.h"

namespace LOOM {

void SRicheditMenuDef::SetMenuTemplate(pugi::xml_node editmenu) {
    ForgetXmlUserData(doc_);
    doc_.reset();
    if (editmenu) doc_.append_copy(editmenu);
}

}  // namespace LOOM
