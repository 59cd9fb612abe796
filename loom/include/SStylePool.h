// Style classes: a pool maps class names to the style elements of one "style" section (in its
// own copy of the section); the pool manager keeps a stack of pools, newest first.
#pragma once

#include <pugixml.hpp>

#include "IObjRef.h"
#include "SCmnMap.h"
#include "SLinkedList.h"
#include "SSingleton2.h"
#include "SXml.h"
#include "TStringT.h"

namespace LOOM {

class SStylePool : public TObjRefImpl2<IObjRef, SStylePool>, public SCmnMap<pugi::xml_node, TStringT<wchar_t>> {
public:
    SStylePool() = default;

    // FALSE for an empty element; else each child "class" element with a "name" is stored
    // under that name (the first of two equal names wins), without its "name" attribute.
    BOOL Init(pugi::xml_node section);
    // The element of a class; an empty node when the pool has none.
    pugi::xml_node GetStyle(const wchar_t* name) const;

private:
    SXmlDoc doc_;
};

class SStylePoolMgr : public SSingleton2<SStylePoolMgr, 5> {
public:
    SStylePoolMgr() : pools_(10) {}
    ~SStylePoolMgr() override;

    // On top of the stack, with a reference.
    void PushStylePool(SStylePool* pool);
    // Takes the pool (the top one for null) off the stack and releases it; null when it was
    // not there. The result only tells which pool went: it may be gone already.
    SStylePool* PopStylePool(SStylePool* pool);
    // The element of a class from the newest pool that has one; an empty node otherwise.
    pugi::xml_node FindStyle(const wchar_t* name) const;
    int GetCount() const { return pools_.GetCount(); }

private:
    SLinkedList<SStylePool*> pools_;
};

}  // namespace LOOM
