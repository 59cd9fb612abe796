// The language manager over the real translation tables: installing, switching and refusing
// languages, translating keys, and telling the active window.
#include <gtest/gtest.h>

#include "app/app_context.h"
#include "app/language_manager.h"
#include "language_fixture.h"

namespace {

// A plain native window the thread can make active.
HWND makeActiveWindow() {
  WNDCLASSEXW cls = {};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = DefWindowProcW;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"LanguageTestWindow";
  RegisterClassExW(&cls);
  HWND window = CreateWindowExW(0, L"LanguageTestWindow", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetActiveWindow(window);
  return window;
}

// Removes the queued UM_SETLANGUAGE messages for the window and returns how many there were. Since
// they are taken off the queue, a second call counts just those posted in between. Both parameters
// must be zero.
int takeLanguageMessages(HWND window) {
  MSG msg;
  int count = 0;
  // The same value as lower and upper filter bound leaves other messages in the queue.
  while (PeekMessageW(&msg, window, UM_SETLANGUAGE, UM_SETLANGUAGE, PM_REMOVE)) {
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.lParam, 0);
    ++count;
  }
  return count;
}

}  // namespace

using LanguageManagerTest = LanguageFixture;

// Follows one choice through the translator, the manager, the application context, the message
// queue and the configuration file, then applies the same language a second time.
TEST_F(LanguageManagerTest, ApplyingInstallsTheTableKeepsTheChoiceAndTellsTheActiveWindow) {
  HWND window = makeActiveWindow();
  // The notification goes to the active window, so without this precondition the message count
  // below would prove nothing.
  ASSERT_EQ(GetActiveWindow(), window);
  LanguageManager& manager = LanguageManager::GetInstance();
  manager.ApplyLanguage(L"de_DE");
  EXPECT_EQ(narrow(translate(L"email_login", L"dlg_login")), "E-Mail");
  EXPECT_EQ(narrow(translate(L"title", L"dlg_login")), "Brimsel") << "the unnamed context answers other contexts";
  EXPECT_EQ(narrow(manager.GetCurrentLanguage()), "de_DE");
  EXPECT_EQ(narrow(AppContext::getInstance().getLanguage()), "de_DE");
  EXPECT_EQ(takeLanguageMessages(window), 1);
  EXPECT_EQ(countLines("[LanguageManager] Language translator installed successfully"), 1);

  // Kept across starts: the file holds the choice.
  AppContext::getInstance().setLanguage(L"zh_CN");
  // The value in memory was just overwritten with zh_CN, so de_DE can come back only from the
  // file.
  AppContext::getInstance().loadConfig();
  EXPECT_EQ(narrow(AppContext::getInstance().getLanguage()), "de_DE");

  // The same language again: refused, logged, nothing posted, German stays.
  manager.ApplyLanguage(L"de_DE");
  // The captured lines are not cleared between steps. A total of one therefore also shows that the
  // first ApplyLanguage logged no such error.
  EXPECT_EQ(countLines("[LanguageManager] ERROR: Failed to install translator"), 1);
  EXPECT_EQ(countLines("[LanguageManager]   - Translator name: de_de"), 1);
  // The earlier call emptied the queue, so any message found here would come from the refused
  // attempt.
  EXPECT_EQ(takeLanguageMessages(window), 0);
  EXPECT_EQ(narrow(translate(L"email_login", L"dlg_login")), "E-Mail");
  DestroyWindow(window);
}

TEST_F(LanguageManagerTest, SwitchingBackAndForthInstallsEachTableAgain) {
  LanguageManager& manager = LanguageManager::GetInstance();
  // German comes up twice with French in between, so a table that has been replaced must be
  // installable again. The expected texts are all for the same key and differ between languages,
  // so a table left over from the previous step would be noticed.
  const std::pair<const wchar_t*, const char*> steps[] = {
      {L"de_DE", "Jetzt anmelden"}, {L"fr_FR", "Se connecter"}, {L"de_DE", "Jetzt anmelden"},
      {L"ar_SA", "تسجيل الدخول"}, {L"zh_CN", "立即登录"}, {L"en_US", "Login Now"}};
  for (const auto& [code, text] : steps) {
    manager.ApplyLanguage(code);
    EXPECT_EQ(narrow(translate(L"login_button", L"dlg_login")), text) << narrow(code);
    // Asks the translator manager itself for the installed name and compares it with the table's
    // entry for the code, so the check does not rest on the translated text alone.
    wchar_t installed[LOOM::kLanguageNameChars] = {};
    app_->GetTranslator()->GetLanguage(installed);
    EXPECT_EQ(installed, std::wstring(kLanguageTable[languageIndex(code)].translatorName));
  }
  EXPECT_EQ(countLines("ERROR"), 0);
}

TEST_F(LanguageManagerTest, AnUnknownCodeChangesNothing) {
  LanguageManager& manager = LanguageManager::GetInstance();
  manager.ApplyLanguage(L"en_US");
  // it_IT is a language without a mapping, en_us differs from a known code only in case, and the
  // last code is empty. All three must be refused, which makes the lookup case-sensitive.
  for (const wchar_t* code : {L"it_IT", L"en_us", L""}) {
    manager.ApplyLanguage(code);
    EXPECT_EQ(narrow(manager.GetCurrentLanguage()), "en_US") << narrow(code);
  }
  EXPECT_EQ(countLines("[LanguageManager] No LOOM mapping for language code: it_IT"), 1);
  // One line for each of the three refused codes.
  EXPECT_EQ(countLines("No LOOM mapping"), 3);
  EXPECT_EQ(narrow(AppContext::getInstance().getLanguage()), "en_US");
  EXPECT_EQ(narrow(translate(L"login_button", L"dlg_login")), "Login Now");
}

// An empty context makes Translate try dlg_main, dlg_login and app_messages in turn, while a named
// one is searched alone. A key that is not found comes back unchanged, so a caller still has text
// to show.
TEST_F(LanguageManagerTest, TranslateFallsBackThroughTheContexts) {
  LanguageManager& manager = LanguageManager::GetInstance();
  EXPECT_EQ(narrow(manager.Translate(L"login_button", L"dlg_login")), "login_button") << "no table installed yet";
  manager.ApplyLanguage(L"fr_FR");
  EXPECT_EQ(narrow(manager.Translate(L"Welcome", L"")), "Bienvenue") << "dlg_main first";
  EXPECT_EQ(narrow(manager.Translate(L"login_button", L"")), "Se connecter") << "then dlg_login";
  EXPECT_EQ(narrow(manager.Translate(L"app_login_failed", L"")), "Échec de la connexion. Brimsel va se fermer.")
      << "then app_messages";
  EXPECT_EQ(narrow(manager.Translate(L"no_such_key", L"")), "no_such_key");
  // The German test finds this key under dlg_login; asking for it under dlg_main must not fall
  // through to there.
  EXPECT_EQ(narrow(manager.Translate(L"email_login", L"dlg_main")), "email_login") << "a named context is exact";
  EXPECT_EQ(narrow(TranslateAppMessage(L"app_single_instance")), "Brimsel est déjà en cours d’exécution.");
  EXPECT_EQ(narrow(manager.Translate(L"设置", L"menu")), "Paramètres") << "the tray menu's context";
}

TEST_F(LanguageManagerTest, InitializeUsesTheSavedLanguageElseTheSystems) {
  LanguageManager& manager = LanguageManager::GetInstance();
  AppContext::getInstance().setLanguage(L"ru_RU");
  manager.Initialize();
  EXPECT_EQ(narrow(manager.GetCurrentLanguage()), "ru_RU");
  EXPECT_EQ(countLines("[LanguageManager] Using saved language preference: ru_RU"), 1);

  // An empty language counts as no saved choice, which sends the second Initialize to the system's
  // language.
  AppContext::getInstance().setLanguage(L"");
  // The encoding suffix has to be cut off: ko_KR.UTF-8 must end up as the code ko_KR.
  SetEnvironmentVariableW(L"LANG", L"ko_KR.UTF-8");
  manager.Initialize();
  // A null value deletes the variable, so later tests in this process do not see the Korean
  // setting.
  SetEnvironmentVariableW(L"LANG", nullptr);
  EXPECT_EQ(narrow(manager.GetCurrentLanguage()), "ko_KR");
  // The detected language is also written to the application context, just as an explicitly
  // applied one is.
  EXPECT_EQ(narrow(AppContext::getInstance().getLanguage()), "ko_KR");
  EXPECT_EQ(countLines("[LanguageManager] No saved language, using system language: ko_KR"), 1);
}
