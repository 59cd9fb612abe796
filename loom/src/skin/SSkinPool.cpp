#include "SSkinPool.h"

#include "SResourceBudget.h"
#include "SSkinPoolMgr.h"
#include "SXml.h"
#include "SkinServices.h"

namespace LOOM {

namespace {

void ReleaseSkin(ISkinObj** skin) {
    if (*skin) (*skin)->Release();
}

}  // namespace

int NormalizeSkinScale(int scale) {
    int normalized = kSkinScales[0];
    for (int s : kSkinScales) {
        if (scale >= s) normalized = s;
    }
    return normalized;
}

SSkinPool::SSkinPool() : SCmnMap<ISkinObj*, SkinKey>(ReleaseSkin) {}

ISkinObj* SSkinPool::Find(const wchar_t* name, int scale) const {
    auto* node = GetMap()->Lookup(SkinKey{TStringT<wchar_t>(name), scale});
    return node ? node->value_ : nullptr;
}

int SSkinPool::LoadSkins(pugi::xml_node section) {
    if (!section) return 0;
    SSkinPoolMgr* manager = SSkinPoolMgr::GetSingletonPtr();
    // On the stack while loading, so that a skin finds the ones defined before it by name.
    if (manager) manager->PushSkinPool(this);
    int created = 0;
    for (pugi::xml_node child = section.first_child(); child; child = child.next_sibling()) {
        // A library past its budget is refused whole: what follows would be thrown away.
        if (SResourceBudget* budget = SResourceBudget::Current(); budget && budget->Spent()) break;
        if (child.type() != pugi::node_element) continue;
        TStringT<wchar_t> tag = XmlName(child);
        TStringT<wchar_t> name = XmlValue(XmlAttribute(child, L"name"));
        if (tag.IsEmpty() || name.IsEmpty()) continue;
        ISkinObj* skin = CreateSkinByTag(tag);
        if (!skin) continue;
        ++created;
        skin->LoadXml(child);
        // The first skin of a name and scale stays; a later one is given up.
        if (!AddKeyObject(SkinKey{name, skin->GetScale()}, skin)) skin->Release();
    }
    if (manager) manager->RemovePool(nullptr);
    return created;
}

ISkinObj* SSkinPool::GetSkin(const wchar_t* name, int scale) {
    if (!name) return nullptr;
    if (ISkinObj* exact = Find(name, scale)) return exact;
    int normalized = NormalizeSkinScale(scale);
    if (ISkinObj* nearest = Find(name, normalized)) return nearest;
    ISkinObj* found = nullptr;
    for (int s : kSkinScales) {
        found = Find(name, s);
        if (found) break;
    }
    if (!found) return nullptr;
    ISkinObj* copy = found->CreateScaled(normalized);
    if (!copy) return found;
    if (!AddKeyObject(SkinKey{TStringT<wchar_t>(name), normalized}, copy)) {
        copy->Release();
        return found;
    }
    return copy;
}

}  // namespace LOOM
