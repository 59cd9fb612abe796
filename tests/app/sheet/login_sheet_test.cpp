// The login window in each of the thirteen languages, on the sheet.
#include <memory>

#include "app/app_context.h"
#include "app/language_manager.h"
#include "app/login_wnd.h"
#include "sheet_fixture.h"

namespace sheet_test {
namespace {

TEST_F(ScreenSheetTest, LoginWindowInEveryLanguage) {
  std::vector<Picture> pictures;
  for (const LanguageEntry& language : kLanguageTable) {
    const std::string code = narrow(language.code);
    // The program started in this language: its texts are translated as the layout loads.
    AppContext::getInstance().setLanguage(language.code);
    LanguageManager::GetInstance().ApplyLanguage(language.code);
    auto dialog = std::make_unique<CLoginWnd>();
    ASSERT_NE(dialog->Create(nullptr, 0, 0, 0, 0), nullptr);
    SendMessageW(dialog->GetHwnd(), WM_INITDIALOG, 0, 0);
    ShowWindow(dialog->GetHwnd(), SW_SHOWNORMAL);
    PostMessageW(dialog->GetHwnd(), UM_SETLANGUAGE, 0, 0);
    pump();
    // Right to left: the close button, drawn at the top left, stands at the top right.
    const RECT close = dialog->FindChildByName(L"btn_close", -1)->GetWindowRect();
    if (code == "ar_SA")
      EXPECT_GT(close.left, 420 / 2) << "Arabic mirrors the window";
    else
      EXPECT_LT(close.right, 420 / 2) << code;
    pictures.push_back(capture(*dialog, "login-" + code));
    check(pictures.back());
    // The other two ways to sign in, as their tabs show them.
    const struct {
      const wchar_t* tab;
      const wchar_t* page;
      const char* label;
    } others[] = {{L"btn_tab_account", L"page_account_login", "account"},
                  {L"btn_tab_anonymous", L"page_anonymous_login", "anonymous"}};
    for (const auto& other : others) {
      click(*dialog, other.tab);
      EXPECT_TRUE(dialog->FindChildByName(other.page, -1)->IsVisible(TRUE)) << code << " " << other.label;
      keep(capture(*dialog, "login-" + code + "-" + other.label));
    }
    dialog->DestroyWindow();
    pump();
  }
  keepSheet("sheet-login", pictures, 5);
}

}  // namespace
}  // namespace sheet_test
