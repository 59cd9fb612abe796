// The current UI definition, through which "@color/", "@string/" and "@dim/" resolve.
#pragma once

#include "SSingleton2.h"
#include "SUiDefInfo.h"

namespace LOOM {

class SUiDef : public SSingleton2<SUiDef, 0> {
public:
    SUiDef() = default;
    ~SUiDef() override;

    // The current definition (no reference added); null when there is none.
    SUiDefInfo* GetUiDef() const { return current_; }
    // Takes a reference on the new one, releases the old one.
    void MakeCurrent(SUiDefInfo* definition);
    // A new definition (one reference for the caller), loaded while it is current so that
    // its own references resolve against it; the current one is put back afterwards.
    SUiDefInfo* BuildDefinition(IResProvider* provider, const wchar_t* id);
    // BuildDefinition, then its skin and style pools pushed on their stacks.
    SUiDefInfo* BuildAndPushPools(IResProvider* provider, const wchar_t* id);

private:
    SUiDefInfo* current_ = nullptr;
};

}  // namespace LOOM
