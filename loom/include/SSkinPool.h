// A pool of named skins: the skins of one "skin" section, keyed by name and display scale,
// with scaled copies made on demand and kept.
#pragma once

#include <windows.h>

#include <pugixml.hpp>

#include "IObjRef.h"
#include "ISkinObj.h"
#include "SCmnMap.h"
#include "SHashMap.h"
#include "TStringT.h"

namespace LOOM {

struct SkinKey {
    TStringT<wchar_t> name;
    int scale = 100;

    bool operator==(const SkinKey& other) const { return scale == other.scale && name == other.name; }
};

// Hash: the name's string hash x 32 + the scale.
template <>
struct SHashTraits<SkinKey> {
    static UINT Hash(const SkinKey& key) {
        return SHashTraits<TStringT<wchar_t>>::HashText(key.name) * 32 + static_cast<UINT>(key.scale);
    }
    static bool Equal(const SkinKey& a, const SkinKey& b) { return a == b; }
};

// The scales a pool makes copies at, smallest first.
constexpr int kSkinScales[] = {100, 125, 150, 200, 250, 300};

// The scale of the table a scale falls to: the largest entry not above it (100 below 125).
int NormalizeSkinScale(int scale);

// Owns one reference to every skin it holds.
class SSkinPool : public TObjRefImpl<IObjRef>, public SCmnMap<ISkinObj*, SkinKey> {
public:
    SSkinPool();

    // Creates the skins of a "skin" section, one per child element named by class with a
    // "name" attribute; returns how many were created (stored or not).
    int LoadSkins(pugi::xml_node section);
    // The skin of that name at that scale, making and keeping a scaled copy when the pool only
    // has the name at other scales; null when the pool has no skin of that name. No reference
    // is added.
    ISkinObj* GetSkin(const wchar_t* name, int scale);
    // Stores the skin (taking over the caller's reference) unless the key is present (FALSE).
    using SCmnMap<ISkinObj*, SkinKey>::AddKeyObject;
    using SCmnMap<ISkinObj*, SkinKey>::RemoveAll;

private:
    ISkinObj* Find(const wchar_t* name, int scale) const;
};

}  // namespace LOOM
