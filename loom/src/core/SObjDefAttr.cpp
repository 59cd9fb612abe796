/*
 * Holds default attributes per window class, copied from an XML section and indexed by lower-case
 * class name. Load fills the index and then merges base-class defaults into each entry, so
 * FindDefaults can stop at the first class in the chain that has one.
 */
#include "SObjDefAttr.h"

#include "SApplication.h"

namespace LOOM {

namespace {

// Base chains are a handful of classes deep; a registration that loops is cut here.
constexpr int kMaxBaseDepth = 32;

TStringT<wchar_t> KeyOf(const wchar_t* className) {
    TStringT<wchar_t> key(className);
    key.MakeLower();
    return key;
}

SObjectInfo BaseOf(const SObjectInfo& info) {
    SApplication* app = SApplication::GetSingletonPtr();
    return app ? app->GetBaseObjectInfo(info) : SObjectInfo();
}

}  // namespace

BOOL SObjDefAttr::Load(pugi::xml_node objattr) {
    if (!objattr) return FALSE;
    // The index holds handles into doc_, so tree and index are emptied together.
    ForgetXmlUserData(doc_);
    doc_.reset();
    classes_.RemoveAll();
    pugi::xml_node copy = doc_.append_copy(objattr);
    for (pugi::xml_node child = copy.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        TStringT<wchar_t> key = KeyOf(XmlName(child));
        // The first element for a class wins; later duplicates are ignored.
        if (!classes_.Lookup(key)) classes_.ValueAt(key) = child;
    }
    InheritFromBases();
    return TRUE;
}

// Walks from the nearest base outwards and adds just the attributes still absent, so a derived
// class overrides its bases and a near base overrides a far one.
void SObjDefAttr::InheritFromBases() {
    for (auto* node = classes_.FirstNode(); node; node = classes_.NextNode(node)) {
        pugi::xml_node element = node->value_;
        SObjectInfo base = BaseOf(SObjectInfo(node->key_, kObjectKindWindow));
        for (int depth = 0; !base.GetName().IsEmpty() && depth < kMaxBaseDepth; ++depth) {
            if (auto* found = classes_.Lookup(base.GetName())) {
                for (pugi::xml_attribute attr = found->value_.first_attribute(); attr; attr = attr.next_attribute()) {
                    if (!XmlAttribute(element, XmlName(attr))) element.append_copy(attr);
                }
            }
            base = BaseOf(base);
        }
    }
}

pugi::xml_node SObjDefAttr::FindDefaults(const wchar_t* className) const {
    if (!className) return pugi::xml_node();
    SObjectInfo info(className, kObjectKindWindow);
    // A class without an entry uses its closest listed base.
    for (int depth = 0; !info.GetName().IsEmpty() && depth < kMaxBaseDepth; ++depth) {
        if (auto* found = classes_.Lookup(info.GetName())) return found->value_;
        info = BaseOf(info);
    }
    return pugi::xml_node();
}

}  // namespace LOOM
