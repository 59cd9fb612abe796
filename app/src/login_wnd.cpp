// The login dialog's pages: the tabs, the input fields and their checks, the language
// selector, the links, and the messages the dialog handles itself.
#include "app/login_wnd.h"

#include <windows.h>

#include "EventArgs.h"
#include "SApplication.h"
#include "SWindow.h"
#include "app/app_context.h"
#include "app/app_message_box.h"
#include "app/constants.h"
#include "app/language_manager.h"
#include "app/login_log.h"
#include "app/login_validation.h"
#include "app/page_opening.h"
#include "app/secret_text.h"
#include "app/text_convert.h"
#include "control/SComboBox.h"
#include "kivnet/kiv_rpc_udp_proxy.h"
#include "message_bytes.h"
#include "signup.pb.h"

using LOOM::SWindow;

namespace {

constexpr int kEventCmd = 10000;
constexpr int kEventRENotify = 16000;
constexpr int kEventCBSelChange = 19000;

constexpr DWORD kFadeOutMs = 200;

const wchar_t kSelectedTabText[] = L"#60a5fa";
const wchar_t kSelectedTabBack[] = L"#1e293b";
const wchar_t kTabText[] = L"#94a3b8";
const wchar_t kTabBack[] = L"#00000000";

// One row per tab; the row's index is the mode number that loginMode_, SwitchTab and ShowLoginPage
// use.
struct LoginPage {
  const wchar_t* page;
  const wchar_t* tab;
  const wchar_t* button;  // the dialog's default button while the page shows
  // The page's two fields and the messages that name them when empty; none on the anonymous page.
  const wchar_t* firstField;
  const wchar_t* firstMissing;
  const wchar_t* passwordField;
};
// Row order is fixed by code that tests the numbers: 0 is email, 1 account, 2 anonymous.
// Reordering the rows would pair UpdateLoginButtonState and OnLoginButton with the wrong page.
const LoginPage kPages[] = {
    {L"page_email_login", L"btn_tab_email", L"btn_email_login", L"edit_email", L"error_invalid_email",
     L"edit_email_password"},
    {L"page_account_login", L"btn_tab_account", L"btn_account_login", L"edit_account_id",
     L"error_invalid_account", L"edit_account_password"},
    {L"page_anonymous_login", L"btn_tab_anonymous", L"btn_anonymous_login", nullptr, nullptr, nullptr},
};
// Must equal the number of rows in kPages, because modes are checked against it before they index
// the table.
constexpr int kPageCount = 3;

struct TextKey {
  const wchar_t* element;
  const wchar_t* key;
};
const TextKey kWindowTexts[] = {
    {L"btn_tab_email", L"email_login"},
    {L"btn_tab_account", L"account_login"},
    {L"btn_tab_anonymous", L"anonymous_login"},
    {L"btn_email_login", L"login_button"},
    {L"btn_account_login", L"login_button"},
    {L"btn_anonymous_login", L"anonymous_login"},
    {L"check_remember_email", L"remember_account"},
    {L"check_remember_account", L"remember_account"},
    {L"link_forgot_password", L"forgot_password"},
    {L"link_retrieve_account", L"retrieve_account"},
    {L"link_privacy", L"privacy_policy"},
    {L"link_terms", L"terms_of_service"},
};
// The rows serve twice: UpdateAllTextElements sets the hints from them, and HandleEvent refreshes
// the login button only for edits in fields listed here.
const TextKey kCueTexts[] = {
    {L"edit_email", L"input_email"},
    {L"edit_email_password", L"input_password"},
    {L"edit_account_id", L"input_account_id"},
    {L"edit_account_password", L"input_password"},
};
const TextKey kPageTexts[] = {
    {L"text_login_with_email", L"login_with_email"},
    {L"text_login_with_account", L"login_with_account"},
    {L"text_anonymous_title", L"anonymous_title"},
    {L"text_anonymous_desc", L"anonymous_desc_full"},
    {L"text_slogan", L"slogan"},
    {L"text_login_agreement", L"login_agreement"},
    {L"text_and", L"and"},
};

struct WebLink {
  const wchar_t* element;
  const char* path;
};
// A row is all a link needs to open a page: HandleEvent matches the element name and OpenWebPage
// appends the path to webSiteUrl.
const WebLink kWebLinks[] = {
    {L"link_privacy", "/privacy"},
    {L"link_terms", "/terms"},
    {L"link_forgot_password", "/forgot-password"},
    {L"link_register", "/register"},
};

bool nameIs(const wchar_t* name, const wchar_t* expected) { return name && wcscmp(name, expected) == 0; }

std::wstring textOf(SWindow* window) {
  return window ? std::wstring(static_cast<const wchar_t*>(window->GetWindowText(FALSE))) : std::wstring();
}

std::string utf8Of(SWindow* window) { return wideToUtf8(textOf(window).c_str()); }

// A password field is asked only for its length: every copy of its text would be one more to wipe.
bool holdsText(SWindow* passwordField) {
  return passwordField && passwordField->SendSwndMessage(WM_GETTEXTLENGTH) > 0;
}

// The password in UTF-8, read from its field into buffers wiped here; the caller wipes what it
// gets once its use ends.
std::string passwordOf(SWindow* passwordField) {
  std::wstring wide = CLoginWnd::PasswordTextOf(passwordField);
  std::string utf8;
  const int length = static_cast<int>(wide.size());
  // The first call only counts bytes. The explicit length leaves the terminator out, and an empty
  // password skips both calls, since WideCharToMultiByte rejects a zero length.
  const int needed = length > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr) : 0;
  if (needed > 0) {
    utf8.assign(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, &utf8[0], needed, nullptr, nullptr);
  }
  wipeSecret(wide);
  return utf8;
}

// A field of the expected class, or null.
SWindow* acceptIf(SWindow* found, const wchar_t* className) {
  // The class check is what makes the later static_cast of comboLanguage_ to SComboBox valid.
  return found && found->IsClassName(className) ? found : nullptr;
}

}  // namespace

CLoginWnd::CLoginWnd() : CLoginWnd(L"LAYOUT:XML_LOGIN_WND") {}

CLoginWnd::CLoginWnd(const wchar_t* layoutRef) : SHostDialog(layoutRef) {}

CLoginWnd::~CLoginWnd() {
  // Set before the window goes, so that a login reply handled during its destruction runs no
  // handler on this object.
  life_->ended = true;
  if (loadingTimerId_ != 0 && GetHwnd()) KillTimer(kLoadingTimer);
  // A window left behind would go on calling into this object.
  if (GetHwnd() && IsWindow(GetHwnd())) DestroyWindow();
}

SWindow* CLoginWnd::Find(const wchar_t* name) const { return FindChildByName(name, -1); }

// Asks for the length, then for the text, and returns an empty string if the field is null, empty
// or gives nothing. The caller wipes the result.
std::wstring CLoginWnd::PasswordTextOf(SWindow* passwordField) {
  std::wstring text;
  const LRESULT length = passwordField ? passwordField->SendSwndMessage(WM_GETTEXTLENGTH) : 0;
  if (length <= 0) return text;
  // WM_GETTEXT counts the terminator in the buffer size but not in its result: 8 characters need a
  // buffer of 9 and report 8 copied.
  text.assign(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT copied =
      passwordField->SendSwndMessage(WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
  if (copied <= 0) {
    wipeSecret(text);
    return text;
  }
  text.resize(static_cast<size_t>(copied < length ? copied : length));
  return text;
}

void CLoginWnd::SetEnabledByName(const wchar_t* name, bool enabled) {
  if (SWindow* window = Find(name)) window->SetEnabled(enabled ? TRUE : FALSE, TRUE);
}

std::wstring CLoginWnd::Translate(const wchar_t* key) const {
  return LanguageManager::GetInstance().Translate(key, L"dlg_login");
}

BOOL CLoginWnd::OnInitDialog() {
  life_->hwnd = GetHwnd();
  if (!comboLanguage_) comboLanguage_ = acceptIf(Find(L"combo_language"), L"combobox");
  loginMode_ = 0;
  SwitchTab(0);
  ShowLoginPage(0);
  InitializeControls();
  LoadCredentials();

  std::wstring language = AppContext::getInstance().getLanguage();
  // The application's own setting wins; the system language stands in only while that is empty.
  if (language.empty()) language = LanguageManager::GetInstance().GetSystemLanguage();
  if (comboLanguage_) {
    const int index = languageIndex(language);
    if (index < 0) {
      LOGIN_LOG(kAppLogWarning, "[LANG_INIT] Language %ls is not offered; selecting the first", language.c_str());
      SelectComboIndex(0);
      comboLanguage_->Invalidate();
    } else {
      SelectComboIndex(index);
      comboLanguage_->Invalidate();
      comboLanguage_->UpdateNow();
      // Posted, not sent, so that the texts and the layout that depends on them are redone after
      // this method has returned.
      PostMessageW(GetHwnd(), UM_SETLANGUAGE, 0, 0);
      LOGIN_LOG(kAppLogInfo, "[LANG_INIT] UM_SETLANGUAGE message posted");
    }
  }
  SetEnabledByName(L"btn_email_login", false);
  // Decides from what the fields hold now, so text put there during start-up enables the button
  // without an edit.
  UpdateLoginButtonState();
  return TRUE;
}

// Looks up only the pointers that are still null, so it can be called again at little cost, as
// UpdateLoginButtonState does; a control that is absent or of another class stays null and is
// tried again next time.
void CLoginWnd::InitializeControls() {
  struct Slot {
    SWindow** pointer;
    const wchar_t* name;
    const wchar_t* className;
  } slots[] = {
      {&editEmail_, L"edit_email", L"richedit"},
      {&editEmailPassword_, L"edit_email_password", L"richedit"},
      {&editAccountId_, L"edit_account_id", L"richedit"},
      {&editAccountPassword_, L"edit_account_password", L"richedit"},
      {&checkRememberEmail_, L"check_remember_email", L"check"},
      {&checkRememberAccount_, L"check_remember_account", L"check"},
      {&comboLanguage_, L"combo_language", L"combobox"},
  };
  for (Slot& slot : slots) {
    if (!*slot.pointer) *slot.pointer = acceptIf(Find(slot.name), slot.className);
  }
}

int CLoginWnd::ComboSelection() const {
  if (auto* combo = static_cast<LOOM::SComboBox*>(comboLanguage_)) return combo->GetCurSel();
  return -1;
}

bool CLoginWnd::SelectComboIndex(int index) {
  if (auto* combo = static_cast<LOOM::SComboBox*>(comboLanguage_)) return combo->SetCurSel(index) != FALSE;
  return false;
}

void CLoginWnd::OnLanguageChange() {
  if (!comboLanguage_) comboLanguage_ = acceptIf(Find(L"combo_language"), L"combobox");
  if (!comboLanguage_) {
    LOGIN_LOG(kAppLogWarning, "[LANG_CHANGE] The language selector is missing");
    return;
  }
  const int index = ComboSelection();
  LOGIN_LOG(kAppLogInfo, "[LANG_CHANGE] Selected index: %d", index);
  if (index < 0) return;
  if (index >= kLanguageCount) {
    LOGIN_LOG(kAppLogError, "[DEBUG] ERROR: Invalid language selection index");
    return;
  }
  // The selector's index is taken as a row of kLanguageTable, so its items must stand in the
  // table's order; index 2, for example, applies zh_TW.
  LanguageManager::GetInstance().ApplyLanguage(kLanguageTable[index].code);
}

void CLoginWnd::UpdatePageTexts() {
  for (const TextKey& entry : kPageTexts) {
    if (SWindow* window = Find(entry.element)) window->SetWindowText(Translate(entry.key).c_str());
  }
}

// Page texts are found from the dialog itself, the others below root, for which UM_SETLANGUAGE
// passes the dialog too. An element the layout lacks is skipped.
void CLoginWnd::UpdateAllTextElements(SWindow* root) {
  if (!root) return;
  UpdatePageTexts();
  root->Invalidate();
  root->UpdateNow();
  for (const TextKey& entry : kWindowTexts) {
    if (SWindow* window = root->FindChildByName(entry.element, -1)) window->SetWindowText(Translate(entry.key).c_str());
  }
  for (const TextKey& entry : kCueTexts) {
    if (SWindow* field = root->FindChildByName(entry.element, -1)) {
      // The hint is an attribute, apart from the field's text, so what the user has typed survives
      // a change of language.
      field->ApplyAttribute(L"cueText", Translate(entry.key).c_str(), TRUE);
      field->Invalidate();
    }
  }
}

// Hides each page before showing one, so no two show at once; a mode outside 0 to 2 leaves them
// all hidden.
void CLoginWnd::ShowLoginPage(int mode) {
  for (const LoginPage& page : kPages) {
    if (SWindow* window = Find(page.page)) window->SetVisible(FALSE, TRUE);
  }
  if (mode < 0 || mode >= kPageCount) return;
  if (SWindow* window = Find(kPages[mode].page)) window->SetVisible(TRUE, TRUE);
}

// Records the mode and colours the tabs only. The page and the button state follow from
// ShowLoginPage and UpdateLoginButtonState, which the caller runs afterwards.
void CLoginWnd::SwitchTab(int mode) {
  loginMode_ = mode;
  for (int i = 0; i < kPageCount; ++i) {
    SWindow* tab = Find(kPages[i].tab);
    if (!tab) continue;
    tab->ApplyAttribute(L"colorText", i == mode ? kSelectedTabText : kTabText, FALSE);
    tab->ApplyAttribute(L"colorBkgnd", i == mode ? kSelectedTabBack : kTabBack, FALSE);
  }
}

// The anonymous page has nothing to fill in, so its button is enabled; the other two need text in
// both fields. The format is not judged here but when the login is sent.
void CLoginWnd::UpdateLoginButtonState() {
  if (loginMode_ == 2) {
    SetEnabledByName(L"btn_anonymous_login", true);
    return;
  }
  if (loginMode_ != 0 && loginMode_ != 1) return;
  InitializeControls();
  SWindow* first = loginMode_ == 0 ? editEmail_ : editAccountId_;
  SWindow* second = loginMode_ == 0 ? editEmailPassword_ : editAccountPassword_;
  const bool filled = first && !textOf(first).empty() && holdsText(second);
  SetEnabledByName(kPages[loginMode_].button, filled);
}

// The layout gives the button its id; the dialog finds it by name.
int CLoginWnd::DefaultButtonId() const {
  SWindow* button = loginMode_ >= 0 && loginMode_ < kPageCount ? Find(kPages[loginMode_].button) : nullptr;
  return button != nullptr ? button->GetID() : IDOK;
}

void CLoginWnd::OnLoginButton(int mode) {
  // While a login runs the buttons are greyed too: then a press does nothing and says nothing.
  if (isLoading_ || mode != loginMode_) return;
  SWindow* button = Find(kPages[mode].button);
  // A press can arrive for a disabled button, and as no login is running it means an empty field,
  // so the field is named instead.
  if (button && button->IsDisabled(TRUE)) {
    ShowMissingField();
    return;
  }
  if (mode == 0) OnEmailLogin();
  if (mode == 1) OnAccountLogin();
  if (mode == 2) OnAnonymousLogin();
}

// Reports one field at a time, the account field before the password, and puts the focus there.
// With both empty only the first is named; with both filled nothing happens.
void CLoginWnd::ShowMissingField() {
  if (loginMode_ < 0 || loginMode_ >= kPageCount || !kPages[loginMode_].firstField) return;
  const LoginPage& page = kPages[loginMode_];
  SWindow* first = Find(page.firstField);
  SWindow* password = Find(page.passwordField);
  SWindow* missing = first && textOf(first).empty() ? first : password && !holdsText(password) ? password : nullptr;
  if (!missing) return;
  ShowError(Translate(missing == first ? page.firstMissing : L"error_invalid_password"));
  missing->SetFocus();
}

// Rebuilds a click on the disabled login button from raw mouse messages: the press is remembered
// in greyedPress_, and only a release that is also over the button names the missing field. While
// a login runs neither counts.
void CLoginWnd::NoteGreyedButtonClick(UINT message, LPARAM lParam) {
  SWindow* button = loginMode_ >= 0 && loginMode_ < kPageCount ? Find(kPages[loginMode_].button) : nullptr;
  bool onGreyed = false;
  if (button && !isLoading_ && button->IsVisible(TRUE) && button->IsDisabled(TRUE)) {
    const RECT r = button->GetWindowRect();
    // Mouse coordinates are signed: -5 arrives as 65531 in the low word, and the cast to short
    // restores it.
    const POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    onGreyed = PtInRect(&r, pt) != FALSE;
  }
  if (message == WM_LBUTTONDOWN) {
    greyedPress_ = onGreyed;
    return;
  }
  if (greyedPress_ && onGreyed) ShowMissingField();
  // Cleared on each release, so a press followed by a release elsewhere cannot join up with a
  // later one.
  greyedPress_ = false;
}

void CLoginWnd::OnEmailLogin() {
  if (isLoading_ || !editEmail_ || !editEmailPassword_) return;
  SendCredentialLogin(editEmail_, editEmailPassword_, checkRememberEmail_, &emailLoginInputError, "signup.LoginByEmail",
                      &CLoginWnd::OnEmailLoginSuccess);
}

void CLoginWnd::OnAccountLogin() {
  if (isLoading_ || !editAccountId_ || !editAccountPassword_) return;
  SendCredentialLogin(editAccountId_, editAccountPassword_, checkRememberAccount_, &accountLoginInputError,
                      "signup.LoginByUid", &CLoginWnd::OnUidLoginSuccess);
}

// Shared by the email and account pages, which differ in fields, check, method name and success
// handler. Input that fails the check stops here with its message before the loading state starts.
void CLoginWnd::SendCredentialLogin(SWindow* accountField, SWindow* passwordField, SWindow* remember,
                                    const wchar_t* (*inputError)(const std::string&, const std::string&),
                                    const char* method, AsyncLoginCallback::SuccessHandler onSuccess) {
  const std::string account = utf8Of(accountField);
  std::string password = passwordOf(passwordField);
  if (const wchar_t* error = inputError(account, password)) {
    wipeSecret(password);
    ShowError(Translate(error));
    return;
  }
  // Comes after the check, so input it rejects does not get here, and before the server has
  // answered.
  if (remember && remember->IsChecked()) SaveCredentials();
  SetLoadingState(true);
  // One message serves both: the account is the address or the account id. Every copy of the
  // password is wiped once the call has its own (which the proxy wipes in turn).
  app::VPNEmailActivateRequest request;
  request.set_account(account);
  request.set_password(password);
  wipeSecret(password);
  std::string bytes = serializeMessage(request);
  wipeSecret(*request.mutable_password());
  SendLogin(method, bytes, onSuccess);
  wipeSecret(bytes);
}

void CLoginWnd::OnAnonymousLogin() {
  if (isLoading_) return;
  const std::wstring text = Translate(L"anonymous_warning_msg");
  const std::wstring caption = Translate(L"anonymous_warning_title");
  // Only Yes goes on; the loading state has not begun, so there is nothing to undo.
  if (showAppMessageBox(GetHwnd(), text, caption, MB_YESNO | MB_ICONWARNING) != IDYES) return;
  // The box ran a message loop: the dialog may have ended meanwhile.
  if (life_->ended || isLoading_) return;
  SetLoadingState(true);
  app::AnonymousRegistRequest request;
  request.set_holder(1);
  SendLogin("signup.ActiveAnonymous", serializeMessage(request), &CLoginWnd::OnAnonymousLoginSuccess);
}

// Returns without the outcome. The reply comes back to ProcessWindowMessage as
// WM_LOGIN_RPC_SUCCESS or WM_LOGIN_RPC_FAIL, which calls onSuccess or OnLoginFail. The callback is
// given life_ rather than a pointer to the dialog.
void CLoginWnd::SendLogin(const char* method, const std::string& request, AsyncLoginCallback::SuccessHandler onSuccess) {
  LOGIN_LOG(kAppLogInfo, "[LOGIN] Sending %s", method);
  kiv::KivRpcUdpProxy::getInstance()->asyncCall(
      method, request, std::make_shared<AsyncLoginCallback>(life_, onSuccess, &CLoginWnd::OnLoginFail));
}

void CLoginWnd::OpenWebPage(const wchar_t* element) {
  for (const WebLink& link : kWebLinks) {
    if (nameIs(element, link.element)) {
      openPageOrShowAddress(GetHwnd(), webSiteUrl + link.path);
      return;
    }
  }
}

// Matches the sender's name by event kind and returns TRUE for what it has handled; everything
// else goes to SHostDialog.
BOOL CLoginWnd::HandleEvent(LOOM::EventArgs* args) {
  if (!args) return FALSE;
  const wchar_t* name = args->nameFrom_;
  switch (args->GetID()) {
    case kEventCmd:
      if (nameIs(name, L"btn_close")) {
        // During a login the close button is swallowed: the event counts as handled, yet the
        // dialog stays.
        if (!isLoading_) {
          AnimateHostWindow(kFadeOutMs, AW_HIDE | AW_BLEND);
          EndDialog(IDCANCEL);
        }
        return TRUE;
      }
      if (nameIs(name, L"btn_min")) {
        ::ShowWindow(GetHwnd(), SW_MINIMIZE);
        return TRUE;
      }
      for (int mode = 0; mode < kPageCount; ++mode) {
        if (nameIs(name, kPages[mode].button)) {
          OnLoginButton(mode);
          return TRUE;
        }
      }
      for (const WebLink& link : kWebLinks) {
        if (nameIs(name, link.element)) {
          OpenWebPage(name);
          return TRUE;
        }
      }
      for (int mode = 0; mode < kPageCount; ++mode) {
        if (!nameIs(name, kPages[mode].tab)) continue;
        // A click on the open tab changes nothing, so a message on display stays. Otherwise
        // SwitchTab comes first, because UpdateLoginButtonState reads the mode it sets.
        if (mode != loginMode_) {
          SwitchTab(mode);
          ShowLoginPage(mode);
          UpdateLoginButtonState();
          ShowError(std::wstring());
        }
        return TRUE;
      }
      break;
    case kEventCBSelChange:
      if (nameIs(name, L"combo_language")) {
        OnLanguageChange();
        return TRUE;
      }
      break;
    case kEventRENotify:
      for (const TextKey& field : kCueTexts) {
        if (nameIs(name, field.element)) {
          UpdateLoginButtonState();
          return TRUE;
        }
      }
      break;
    default:
      break;
  }
  return SHostDialog::HandleEvent(args);
}

BOOL CLoginWnd::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                     DWORD dwMsgMapID) {
  switch (uMsg) {
    case WM_INITDIALOG:
      lResult = OnInitDialog();
      return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      NoteGreyedButtonClick(uMsg, lParam);
      break;  // the window tree has the click as well
    case WM_LOGIN_RPC_SUCCESS: {
      // The reply is ours to free whatever happens to it.
      std::unique_ptr<std::string> reply(reinterpret_cast<std::string*>(lParam));
      // wParam carries the address of a member function pointer, as such a pointer may be larger
      // than a WPARAM; what it points to must still exist when the message is handled.
      auto* handler = reinterpret_cast<AsyncLoginCallback::SuccessHandler*>(wParam);
      if (handler && reply && !life_->ended) (this->**handler)(*reply);
      // Answered even if no handler ran, because the string is freed here either way.
      lResult = kLoginReplyTaken;
      return TRUE;
    }
    case WM_LOGIN_RPC_FAIL: {
      auto* handler = reinterpret_cast<AsyncLoginCallback::FailureHandler*>(wParam);
      // Here lParam is the error code itself, so there is nothing to free.
      if (handler && !life_->ended) (this->**handler)(static_cast<int>(lParam));
      lResult = 0;
      return TRUE;
    }
    case WM_TIMER:
      if (wParam == kErrorTimer) {
        // Windows timers repeat until killed; this one is to fire once.
        KillTimer(kErrorTimer);
        ShowError(std::wstring());
        lResult = 0;
        return TRUE;
      }
      if (wParam == kLoadingTimer) {
        AnimateLoading();
        lResult = 0;
        return TRUE;
      }
      break;
    case UM_SETLANGUAGE: {
      // Texts change before the layout is adapted, since fitting windows to their text needs the
      // new ones.
      UpdateAllTextElements(this);
      ApplyAdaptiveLayout();
      if (comboLanguage_) {
        std::wstring language = AppContext::getInstance().getLanguage();
        if (language.empty()) language = L"zh_CN";
        const int index = languageIndex(language);
        if (index >= 0) SelectComboIndex(index);
      }
      Invalidate();
      UpdateNow();
      lResult = 0;
      return TRUE;
    }
    default:
      break;
  }
  return SHostDialog::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

// Ends the login before the window: late replies find ended set and run no handler, then fields
// and timers are cleared, and the base class closes the dialog last.
void CLoginWnd::EndDialog(INT_PTR code) {
  life_->ended = true;
  // The login is over: the password leaves its fields (a remembered one is in the store).
  for (SWindow* field : {editEmailPassword_, editAccountPassword_}) {
    if (field) field->SetWindowText(L"");
  }
  ForgetPendingCredential();
  KillTimer(kErrorTimer);
  if (loadingTimerId_ != 0) {
    KillTimer(kLoadingTimer);
    // Zeroed so that the destructor does not kill the timer a second time.
    loadingTimerId_ = 0;
  }
  SHostDialog::EndDialog(code);
}
