#include "app/page_opening.h"

#include "app/app_message_box.h"
#include "app/language_manager.h"
#include "app/text_convert.h"
#include "app/web_address.h"

void openPageOrShowAddress(HWND owner, const std::string& url) {
  if (openUrl(url) || !isWebAddress(url)) return;
  // The address on a line of its own, so that it is found whole in what Ctrl+C copies.
  const std::wstring text = TranslateAppMessage(L"app_page_not_opened") + L"\n\n" + utf8ToWide(url.c_str());
  showAppMessageBox(owner, text, TranslateAppMessage(L"app_page_not_opened_title"), MB_OK | MB_ICONINFORMATION);
}
