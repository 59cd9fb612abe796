// A menu whose attributes ask for items, widths or a font far larger than the screen: the
// sizes are held to the screen (the font to what text can be), the popup opens no larger, and
// its items are drawn without a surface of the asked size.
#include <platform/window_surface.h>

#include <string>

#include "SXml.h"
#include "ScreenBound.h"
#include "control/SMenuAttr.h"
#include "control/SNativeMenu.h"
#include "menu_fixture.h"

using namespace LOOM;

namespace menu_test {
namespace {

TEST_F(MenuTest, SizesFromAMenusAttributesAreHeldToTheScreen) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_GT(screenWidth, 0);
    struct Case {
        const char* what;
        const char* attributes;
        int itemHeight, maxWidth, fontHeight;  // 0: as the attribute says
    } cases[] = {
        {"items of 16,000", R"(itemHeight="16000" maxWidth="16000" font="size:13")", screenHeight, screenWidth, 13},
        {"items of 32,000 by 40,000", R"(itemHeight="32000" maxWidth="40000" font="size:13")", screenHeight, screenWidth, 13},
        {"a font of 3,000", R"(itemHeight="26" maxWidth="-1" font="size:3000")", 26, -1, kLargestFontSize},
        {"sizes the screen holds", R"(itemHeight="26" maxWidth="240" font="size:13")", 26, 240, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SXmlDoc doc;
        const std::string xml = std::string("<menu ") + c.attributes +
                                R"(><item id="1">cut</item><item id="2">select all</item></menu>)";
        ASSERT_TRUE(doc.load_string(xml.c_str()));
        SNativeMenu menu;
        ASSERT_TRUE(menu.LoadMenu(doc.document_element()));
        SMenuAttr* attr = SNativeMenu::GetMenuAttr(menu.GetMenu());
        ASSERT_NE(attr, nullptr);
        EXPECT_EQ(attr->itemHeight_, c.itemHeight);
        EXPECT_EQ(attr->maxWidth_, c.maxWidth);
        ASSERT_NE(attr->font_, nullptr);
        EXPECT_EQ(attr->font_->GetHeight(), -c.fontHeight);

        // Opened, the popup is no wider than the screen and each item no taller.
        RECT popup{};
        bool drawn = false;
        Then([&] {
            HWND window = WindowFromPoint(POINT{15, 15});
            popup = WindowRectOf(window);
            UpdateWindow(window);
            platform::WindowPixels pixels;
            drawn = platform::CopyWindowSurface(window, &pixels) && pixels.width > 0;
            PressKey(VK_ESCAPE);
        });
        EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, owner_), 0);
        EXPECT_TRUE(drawn);
        EXPECT_GT(popup.right - popup.left, 0);
        EXPECT_LE(popup.right - popup.left, screenWidth + 8);
        EXPECT_LE(popup.bottom - popup.top, 2 * c.itemHeight + 8);
    }
}

}  // namespace
}  // namespace menu_test
