#include "SUiDef.h"

#include "SFontPool.h"
#include "SSkinPool.h"
#include "SSkinPoolMgr.h"
#include "SStylePool.h"

namespace LOOM {

SUiDef::~SUiDef() {
    if (current_) current_->Release();
    current_ = nullptr;
}

void SUiDef::MakeCurrent(SUiDefInfo* definition) {
    if (definition) definition->AddRef();
    if (current_) current_->Release();
    current_ = definition;
    // Fonts without a face or size of their own take the current definition's.
    if (SFontPool* fonts = SFontPool::GetSingletonPtr()) {
        fonts->SetDefaultFontInfo(definition ? definition->GetDefFontInfo() : SUiDefInfo().GetDefFontInfo());
    }
}

SUiDefInfo* SUiDef::BuildDefinition(IResProvider* provider, const wchar_t* id) {
    SRefPtr<SUiDefInfo> definition = MakeRef<SUiDefInfo>();
    // While it loads, the definition's own named values resolve against it; the font pool is
    // not told, as the definition that stays current is put back afterwards.
    SUiDefInfo* before = current_;
    current_ = definition;
    definition->Init(provider, id);
    current_ = before;
    return definition.Detach();
}

SUiDefInfo* SUiDef::BuildAndPushPools(IResProvider* provider, const wchar_t* id) {
    SUiDefInfo* definition = BuildDefinition(provider, id);
    if (SSkinPool* skins = definition->GetSkinPool()) {
        if (SSkinPoolMgr* mgr = SSkinPoolMgr::GetSingletonPtr()) mgr->PushSkinPool(skins);
    }
    if (SStylePool* styles = definition->GetStylePool()) {
        if (SStylePoolMgr* mgr = SStylePoolMgr::GetSingletonPtr()) mgr->PushStylePool(styles);
    }
    return definition;
}

}  // namespace LOOM
