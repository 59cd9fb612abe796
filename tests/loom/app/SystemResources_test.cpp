// The system resource library the program loads at start-up when it lies beside it.
#include "ResourceLoaders.h"
#include "SMessageBoxImpl.h"
#include "SRicheditMenuDef.h"
#include "SSkinPoolMgr.h"
#include "app_fixture.h"

namespace app_test {
namespace {

// Takes the library through the same LoadSystemResources call as any other module provider, then
// looks for each result where the program would read it.
TEST_F(AppTest, TheSystemResourceLibraryGivesSkinsEditMenuAndMessageBox) {
    HMODULE library = LoadLibraryW(L"loom-sys-resource.dll");
    ASSERT_NE(library, nullptr) << GetLastError();
    LOOM::IResProvider* provider = nullptr;
    ASSERT_TRUE(LOOM::CreateResProviderOfType(LOOM::kResProviderModule, &provider));
    provider->Init(reinterpret_cast<WPARAM>(library), 0);

    // Zero means that no document was missing.
    EXPECT_EQ(app_->LoadSystemResources(provider), 0);
    // The provider is attached only during the call, so the count returns to 0.
    EXPECT_EQ(app_->GetProviderCount(), 0);
    LOOM::SSkinPoolMgr* skins = LOOM::SSkinPoolMgr::GetSingletonPtr();
    for (int index = 0; index < LOOM::kSystemSkinCount; ++index) {
        EXPECT_NE(skins->GetSystemSkin(index, 100), nullptr) << LOOM::kSystemSkinNames[index];
    }
    EXPECT_TRUE(LOOM::SRicheditMenuDef::GetSingletonPtr()->GetMenuTemplate());
    EXPECT_TRUE(LOOM::SMessageBoxImpl::HasMsgTemplate());
    provider->Release();
    // Unloaded last, because the provider refers to this module and must be released first.
    EXPECT_TRUE(FreeLibrary(library));
}

}  // namespace
}  // namespace app_test
