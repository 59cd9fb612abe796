// The main window in each of the thirteen languages, on the sheet: a signed-in user with the
// demo's clusters and products, as the service's replies leave them.
#include <memory>

#include "app/app_context.h"
#include "app/language_manager.h"
#include "app/mainwnd.h"
#include "sheet_fixture.h"

namespace sheet_test {
namespace {

void fillState() {
  AppContext& ctx = AppContext::getInstance();
  UserInfo user = ctx.userInfo;
  user.uid = 100001;
  user.token = "tok-sheet";
  user.expire = 4102444800;  // 2100-01-01 00:00:00 UTC
  ctx.userInfo = user;
  ClusterRegion region;
  for (const char* id : {"de.fra", "nl.ams", "jp.tyo", "us.nyc"}) {
    region.clusterList.emplace_back(id, ctx.clusterDisplayName(id));
    region.clusterMap[id] = {"udp://198.51.100.7:443"};
  }
  region.default_ = "de.fra";
  ctx.clusterRegion = region;
  ctx.productList.clear();
  const struct {
    const char* id;
    const char* name;
    int cents;
  } products[] = {{"p-month", "Brimsel Monthly", 999}, {"p-quarter", "Brimsel Quarterly", 2499},
                  {"p-year", "Brimsel Yearly", 7999}};
  for (const auto& p : products) {
    ProductInfo product;
    product.productId = p.id;
    product.productName = p.name;
    product.price = p.cents;
    ctx.productList.push_back(product);
  }
  VpnConfig vpn;
  vpn.win_tip_text = "Free plan: one week of every cluster";
  vpn.win_tip_url = "https://www.brimsel.test/free";
  vpn.winfree_flow_text_url = "https://www.brimsel.test";
  vpn.winpay_url = "https://www.brimsel.test/pay";
  ctx.vpnConfig = vpn;
}

TEST_F(ScreenSheetTest, MainWindowInEveryLanguage) {
  std::vector<Picture> pictures;
  for (const LanguageEntry& language : kLanguageTable) {
    const std::string code = narrow(language.code);
    AppContext::getInstance().setLanguage(language.code);
    LanguageManager::GetInstance().ApplyLanguage(language.code);
    fillState();
    // A window per language, as a new sign-in builds one.
    auto window = std::make_unique<MainWnd>(L"LAYOUT:XML_MAINWND");
    ASSERT_NE(window->Create(nullptr, 0, 0, 0, 0), nullptr);
    SendMessageW(window->GetHwnd(), WM_INITDIALOG, 0, 0);
    ShowWindow(window->GetHwnd(), SW_SHOWNORMAL);
    pump(400);
    // No service runs here: its calls fail at once. The sheet shows the window as the service's
    // replies leave it, which is with the service reachable.
    window->noteServiceReachable(true);
    pump();
    const std::wstring start = LanguageManager::GetInstance().Translate(L"click_to_start", L"dlg_main");
    EXPECT_NE(start, L"click_to_start") << code;
    EXPECT_EQ(std::wstring(window->FindChildByName(L"txt_start_connect", -1)->GetWindowText()), start) << code;
    pictures.push_back(capture(*window, "main-" + code));
    check(pictures.back());
    // The shop and the settings, as their buttons open them.
    const struct {
      const wchar_t* button;
      const wchar_t* back;
      const wchar_t* page;
    } others[] = {{L"btn_shopping", L"btn_shopping_backward", L"page_shopping"},
                  {L"btn_setting", L"btn_setting_backward", L"page_setting"}};
    for (const auto& other : others) {
      click(*window, other.button);
      EXPECT_TRUE(window->FindChildByName(other.page, -1)->IsVisible(TRUE)) << code << " " << narrow(other.page);
      keep(capture(*window, "main-" + code + "-" + narrow(other.page)));
      click(*window, other.back);
    }
    window->onClose();
    pump();
  }
  keepSheet("sheet-main", pictures, 5);
}

}  // namespace
}  // namespace sheet_test
