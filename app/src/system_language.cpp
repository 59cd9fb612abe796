/*
 * Turns the Windows language ID of the user's interface into one of the program's language codes,
 * with English for the languages it does not list.
 */
#include "app/app_log.h"
#include "app/language_manager.h"

std::wstring languageCodeOf(LANGID id) {
  // The low 10 bits hold the language and the bits above them the region: 0x0404 gives primary 4
  // and sub 1, so zh_TW, while 0x0804 gives sub 2, so zh_CN.
  int primary = id & 0x3FF;
  int sub = id >> 10;
  appLogWrite(kAppLogInfo, "language", __FILE__, __LINE__, __func__,
              "[LanguageManager] System language ID: Primary=%d, Sub=%d", primary, sub);
  switch (primary) {
    case 0x01: return L"ar_SA";
    case 0x04: return sub == 1 || sub == 3 || sub == 5 ? L"zh_TW" : L"zh_CN";  // Taiwan, Hong Kong, Macao
    case 0x07: return L"de_DE";
    case 0x09: return L"en_US";
    case 0x0A: return L"es_ES";
    case 0x0C: return L"fr_FR";
    case 0x11: return L"ja_JP";
    case 0x12: return L"ko_KR";
    case 0x16: return L"pt_BR";
    case 0x19: return L"ru_RU";
    case 0x1E: return L"th_TH";
    case 0x21: return L"id_ID";
    default:
      appLogWrite(kAppLogWarning, "language", __FILE__, __LINE__, __func__,
                  "[LanguageManager] Unknown system language, defaulting to English");
      return L"en_US";
  }
}

std::wstring LanguageManager::GetSystemLanguage() { return languageCodeOf(GetUserDefaultUILanguage()); }
