/*
 * Stores named styles from XML and searches them through a stack of pools. Init copies the section
 * and indexes its "class" elements by name; FindStyle asks the newest pool first, so later pools
 * override earlier ones.
 */
#include "SStylePool.h"

#include "SObjectImpl.h"

namespace LOOM {

BOOL SStylePool::Init(pugi::xml_node section) {
    if (!section) return FALSE;
    pugi::xml_node copy = doc_.append_copy(section);
    for (pugi::xml_node node = copy.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element || !AttributeNameIs(XmlName(node), L"class")) continue;
        pugi::xml_attribute name = XmlAttribute(node, L"name");
        if (!name) continue;
        TStringT<wchar_t> key = XmlValue(name);
        // The key is copied before the attribute is removed. Leaving the name in place would let
        // it be applied to objects along with the style's attributes.
        node.remove_attribute(name);
        AddKeyObject(key, node);
    }
    return TRUE;
}

pugi::xml_node SStylePool::GetStyle(const wchar_t* name) const {
    if (!name) return pugi::xml_node();
    auto* node = GetMap()->Lookup(TStringT<wchar_t>(name));
    return node ? node->value_ : pugi::xml_node();
}

SStylePoolMgr::~SStylePoolMgr() {
    for (auto* node = pools_.GetHeadNode(); node; node = pools_.Next(node)) node->data_->Release();
    pools_.Clear();
}

void SStylePoolMgr::PushStylePool(SStylePool* pool) {
    // A reference is taken just when the list accepts the pool.
    if (pool && pools_.AddTail(pool)) pool->AddRef();
}

SStylePool* SStylePoolMgr::PopStylePool(SStylePool* pool) {
    // Null selects the newest pool; a given pool may sit anywhere in the list.
    auto* node = pool ? pools_.Find(pool) : pools_.GetTailNode();
    if (!node) return nullptr;
    SStylePool* removed = node->data_;
    pools_.RemoveAt(node);
    removed->Release();
    return removed;
}

pugi::xml_node SStylePoolMgr::FindStyle(const wchar_t* name) const {
    for (auto* node = pools_.GetTailNode(); node; node = pools_.Prev(node)) {
        pugi::xml_node style = node->data_->GetStyle(name);
        if (style) return style;
    }
    return pugi::xml_node();
}

}  // namespace LOOM
