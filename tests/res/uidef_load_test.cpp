// The program's UI definition as the framework loads it: every skin of the values that a
// framework class draws is created with its image, and the named strings and colours resolve.
#include <gtest/gtest.h>

#include <string>

#include "ISkinObj.h"
#include "ResourceLoaders.h"
#include "SNamedValueResolve.h"
#include "SSkinPoolMgr.h"
#include "image_probe.h"
#include "language_fixture.h"
#include "resource_set.h"

using UiDefinitionLoad = LanguageFixture;

TEST_F(UiDefinitionLoad, EverySkinIsCreatedWithItsImageAndNamedValuesResolve) {
  LOOM::IResProvider* program = nullptr;
  ASSERT_TRUE(LOOM::CreateResProviderOfType(0, &program));
  program->Init(reinterpret_cast<WPARAM>(GetModuleHandleW(nullptr)), 0);
  app_->AddResProvider(program, L"uidef:xml_init");
  program->Release();

  EXPECT_EQ(LOOM::ResolveColorValue(L"@color/red"), 0xFF0000FFu);
  EXPECT_EQ(LOOM::ResolveColorValue(L"@color/lightGrayTrans"), 0xEEF0F0F0u);
  EXPECT_TRUE(LOOM::ResolveStringValue(L"@string/ver") == L"v3.0.1");
  EXPECT_TRUE(LOOM::ResolveStringValue(L"@string/title") == L"Brimsel");

  pugi::xml_document values;
  ASSERT_TRUE(ResourceSet::get().loadXml("app", "VALUES", "SKIN", values));
  int checked = 0;
  for (pugi::xml_node skin : values.child("skin").children()) {
    std::string cls = skin.name(), name = skin.attribute("name").value();
    // The application's own skin classes join with its extension controls.
    if (cls == "gif" || cls == "skinloading") continue;
    std::wstring wide(name.begin(), name.end());
    LOOM::ISkinObj* object = LOOM::SSkinPoolMgr::GetSingletonPtr()->GetSkin(wide.c_str(), 100);
    ASSERT_NE(object, nullptr) << name;
    ++checked;
    if (cls != "imglist") continue;
    std::string type, resource;
    splitReference(skin.attribute("src").value(), type, resource);
    ImageInfo image = probePng(ResourceSet::get().path("app", type, resource));
    SIZE part = object->GetPartSize();
    EXPECT_EQ(part.cx, image.width / skin.attribute("states").as_int(1)) << name;
    EXPECT_EQ(part.cy, image.height) << name;
    EXPECT_EQ(object->GetPartCount(), skin.attribute("states").as_int(1)) << name;
  }
  EXPECT_GT(checked, 100);
}
