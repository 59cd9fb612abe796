/*
 * Shows a message box with the reading-order flags of the current UI language added to the
 * caller's type.
 */
#include "app/app_message_box.h"

#include "SMessageBoxImpl.h"
#include "app/language_manager.h"

// "ar" and "ar_EG" give both flags; "arn" or an empty code gives 0.
UINT readingOrderFlags(const std::wstring& languageCode) {
  // Of the program's languages, Arabic alone is read right to left.
  const bool rtl = languageCode.compare(0, 2, L"ar") == 0 && (languageCode.size() == 2 || languageCode[2] == L'_');
  return rtl ? MB_RTLREADING | MB_RIGHT : 0;
}

INT_PTR showAppMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
  type |= readingOrderFlags(LanguageManager::GetInstance().GetCurrentLanguage());
  return LOOM::ShowMessageBox(owner, text.c_str(), caption.c_str(), type);
}
