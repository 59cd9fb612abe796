// Key of an object factory: the class name lower-cased in a private copy, and the kind.
#pragma once

#include "SHashMap.h"
#include "TStringT.h"

namespace LOOM {

class SObjectInfo {
public:
    SObjectInfo(const wchar_t* name = nullptr, int kind = -1);

    const TStringT<wchar_t>& GetName() const { return name_; }
    int GetKind() const { return kind_; }

    bool operator==(const SObjectInfo& other) const { return kind_ == other.kind_ && name_ == other.name_; }
    bool operator!=(const SObjectInfo& other) const { return !(*this == other); }

private:
    TStringT<wchar_t> name_;
    int kind_;
};

// Hashes as the lower-cased tag's string hash x 32 + the kind.
template <>
struct SHashTraits<SObjectInfo> {
    static UINT Hash(const SObjectInfo& key) {
        return SHashTraits<TStringT<wchar_t>>::HashText(key.GetName()) * 32 + static_cast<UINT>(key.GetKind());
    }
    static bool Equal(const SObjectInfo& a, const SObjectInfo& b) { return a == b; }
};

}  // namespace LOOM
