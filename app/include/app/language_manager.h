// The user-interface language: which of the thirteen translation tables is installed in the
// framework's translator, the system's language as one of them, and single translations for
// the application's windows.
#pragma once

#include <windows.h>

#include <map>
#include <string>

// Posted to the active window after a new language was installed: re-translate and re-lay-out.
constexpr UINT UM_SETLANGUAGE = WM_USER + 100;

// One offered language, in the order of the login window's language selector.
struct LanguageEntry {
  const wchar_t* code;            // "en_US"
  const wchar_t* translatorName;  // the "name" of the table's root element, "en"
  const wchar_t* resource;        // the "translator" resource, "lang_en"
  const wchar_t* displayName;     // the language's own name, "English"
};
constexpr int kLanguageCount = 13;
extern const LanguageEntry kLanguageTable[kLanguageCount];
// The position of a code in kLanguageTable; -1 when no table serves it.
int languageIndex(const std::wstring& code);
// The language code for a Windows language identifier; en_US, with a warning, for a language
// no table serves.
std::wstring languageCodeOf(LANGID id);

class LanguageManager {
 public:
  static LanguageManager& GetInstance();

  // The saved language, or the system's when none is saved.
  void Initialize();
  // The code of the user's Windows display language; en_US for a language no table serves.
  std::wstring GetSystemLanguage();
  // Installs the language's table; a failure is logged and changes nothing.
  void ApplyLanguage(const std::wstring& code);
  // The key's translation in the context (an empty context tries dlg_main, dlg_login and
  // app_messages in turn); the key itself when there is none.
  std::wstring Translate(const std::wstring& key, const std::wstring& context);
  // The installed language's code; empty before a table was installed.
  const std::wstring& GetCurrentLanguage() const { return currentLanguage_; }

 private:
  LanguageManager();
  LanguageManager(const LanguageManager&) = delete;
  LanguageManager& operator=(const LanguageManager&) = delete;

  std::wstring currentLanguage_;
  std::map<std::wstring, std::wstring> languageMap_;  // code -> translator language name
};

// LanguageManager::Translate in the context "app_messages".
std::wstring TranslateAppMessage(const std::wstring& key);
