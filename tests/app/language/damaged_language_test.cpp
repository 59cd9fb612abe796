// A program whose German table is damaged and whose French table names another language: each
// failure is logged and leaves the installed language as it was.
#include <gtest/gtest.h>

#include "app/app_context.h"
#include "app/language_manager.h"
#include "language_fixture.h"

using DamagedLanguageTest = LanguageFixture;

TEST_F(DamagedLanguageTest, ADamagedOrMisnamedTableLeavesTheInstalledOne) {
  LanguageManager& manager = LanguageManager::GetInstance();
  manager.ApplyLanguage(L"en_US");
  ASSERT_EQ(narrow(translate(L"login_button", L"dlg_login")), "Login Now");

  manager.ApplyLanguage(L"de_DE");
  EXPECT_EQ(countLines("[LanguageManager] ERROR: Failed to load language file: lang_de_de"), 1);
  manager.ApplyLanguage(L"fr_FR");
  EXPECT_EQ(countLines("[LanguageManager] ERROR: Failed to install translator"), 1);
  EXPECT_EQ(countLines("[LanguageManager]   - Translator name: fr"), 1);
  EXPECT_EQ(countLines("[LanguageManager]   - Expected language: fr_fr"), 1);

  EXPECT_EQ(narrow(translate(L"login_button", L"dlg_login")), "Login Now") << "English stays installed";
  EXPECT_EQ(narrow(manager.GetCurrentLanguage()), "en_US");
  EXPECT_EQ(narrow(AppContext::getInstance().getLanguage()), "en_US");
}
