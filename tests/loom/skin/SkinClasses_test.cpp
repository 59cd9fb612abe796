// The skins under the application: created by their XML names, loaded into pools from a skin
// section, and scaled by the pools through the application's factories.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "SApplication.h"
#include "SSkinColorRect.h"
#include "SSkinImgList.h"
#include "SSkinPool.h"
#include "SSkinPoolMgr.h"
#include "SXml.h"

using namespace LOOM;

namespace {

SApplication* App() {
    static SApplication* app = [] {
        IRenderFactory* factory = nullptr;
        CreateRenderFactoryGdi(&factory);
        auto* made = new SApplication(factory, nullptr);
        factory->Release();
        return made;
    }();
    return app;
}

}  // namespace

TEST(SkinClasses, EverySkinIsCreatedByItsName) {
    ASSERT_NE(App(), nullptr);
    const wchar_t* const kTags[] = {L"imglist", L"imgCenter", L"imgframe", L"imgframe2", L"button",
                                    L"gradation", L"scrollbar", L"colorrect", L"shape", L"group"};
    for (const wchar_t* tag : kTags) {
        ISkinObj* skin = App()->CreateSkinByTag(tag);
        ASSERT_NE(skin, nullptr) << tag;
        EXPECT_STREQ(skin->GetClassTag(), tag);
        EXPECT_TRUE(skin->IsClassName(L"skinObjBase")) << tag;
        skin->Release();
    }
    EXPECT_EQ(App()->CreateSkinByTag(L"window"), nullptr);
}

TEST(SkinClasses, PoolsLoadSectionsAndScaleThroughTheFactories) {
    ASSERT_NE(App(), nullptr);
    SSkinPoolMgr* mgr = SSkinPoolMgr::GetSingletonPtr();
    ASSERT_NE(mgr, nullptr);
    const char* xml =
        "<skin>"
        "  <colorrect name='panel' normal='#102030' normalBorder='#ffffff' borderWidth='2' cornerRadius='3'/>"
        "  <colorrect name='panel' normal='#ff0000'/>"
        "  <imglist name='missing' src='img:none' states='2'/>"
        "  <group name='states' normal='panel'/>"
        "  <nosuchskin name='x'/>"
        "  <colorrect normal='#000000'/>"
        "</skin>";
    SXmlDoc doc;
    ASSERT_TRUE(doc.LoadBuffer(xml, std::strlen(xml)));
    SSkinPool* pool = new SSkinPool();
    EXPECT_EQ(pool->LoadSkins(doc.first_child()), 4);  // two of the same name both count
    mgr->PushSkinPool(pool);
    pool->Release();

    ISkinObj* panel = mgr->GetSkin(L"panel", 100);
    ASSERT_NE(panel, nullptr);
    IRenderFactory* factory = App()->GetRenderFactory();
    IRenderTarget* target = nullptr;
    ASSERT_TRUE(factory->CreateRenderTarget(&target, 10, 10));
    RECT r{0, 0, 10, 10};
    panel->DrawPart(target, &r, 0);
    EXPECT_EQ(static_cast<uint32_t>(target->GetPixel(5, 5)), 0xFF102030u);  // the first one stayed
    target->Release();

    // The group found "panel" while the section was loading.
    ISkinObj* group = mgr->GetSkin(L"states", 100);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetPartSize().cx, 0);

    // A copy at 150 made once through the application, carrying the colours and scaled widths.
    ISkinObj* scaled = mgr->GetSkin(L"panel", 160);
    ASSERT_NE(scaled, nullptr);
    EXPECT_NE(scaled, panel);
    EXPECT_EQ(scaled->GetScale(), 150);
    EXPECT_STREQ(scaled->GetName(), L"panel");
    EXPECT_EQ(mgr->GetSkin(L"panel", 150), scaled);
    ASSERT_TRUE(factory->CreateRenderTarget(&target, 10, 10));
    scaled->DrawPart(target, &r, 0);
    EXPECT_EQ(static_cast<uint32_t>(target->GetPixel(5, 5)), 0xFF102030u);
    target->Release();

    EXPECT_NE(mgr->GetSkin(L"missing", 100), nullptr);
    EXPECT_EQ(mgr->RemovePool(pool), pool);
}
