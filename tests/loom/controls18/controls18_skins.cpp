/*
 * Parses a small set of skins from XML held in the source, collects them in a pool and hands that
 * to the skin pool manager, where controls find them by name.
 */
#include "controls18_skins.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "SSkinPool.h"
#include "SSkinPoolMgr.h"

namespace control_test {

namespace {
const char kSkins[] = R"(<skin>
  <shape name="slider.thumb"><size width="10" height="16"/><corners radius="3"/><solid color="#1d4ed8"/></shape>
  <shape name="slider.rail"><size width="10" height="4"/><solid color="#cbd5e1"/></shape>
  <shape name="slider.fill"><size width="10" height="4"/><solid color="#60a5fa"/></shape>
  <colorrect name="split.sep" normal="#94a3b8"/>
  <colorrect name="day" normal="#f8fafc" hover="#dbeafe" pushdown="#1d4ed8"/>
</skin>)";
}  // namespace

void PushControls18Skins() {
    // A static initialiser runs once, so repeated calls from the tests' SetUp push no second pool
    // but still see the first result.
    static bool pushed = [] {
        pugi::xml_document doc;
        if (!doc.load_string(kSkins)) return false;
        auto* pool = new LOOM::SSkinPool;
        // Must equal the number of skins in kSkins; adding one there means raising it.
        const bool loaded = pool->LoadSkins(doc.child("skin")) == 5;
        LOOM::SSkinPoolMgr::GetSingletonPtr()->PushSkinPool(pool);
        pool->Release();
        return loaded;
    }();
    // Kept outside the lambda because ASSERT_TRUE needs a function returning void.
    ASSERT_TRUE(pushed);
}

}  // namespace control_test
