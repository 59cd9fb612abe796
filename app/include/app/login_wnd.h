// The login dialog: the user signs in with an e-mail address, an account id or an anonymous
// account before the main window exists. The start-up loop runs it modally and goes on when it
// ends with IDOK and its LoginResult says success.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "SHostDialog.h"
#include "app/login_adaptive_layout.h"
#include "app/login_replies.h"
#include "app/login_result.h"
#include "kivnet/callbacks.h"

namespace LOOM {
class SWindow;
}

// Messages that carry a login call's outcome from the networking library's thread.
constexpr UINT WM_LOGIN_RPC_SUCCESS = WM_USER + 1;  // wParam: the handler, lParam: new std::string
constexpr UINT WM_LOGIN_RPC_FAIL = WM_USER + 2;     // wParam: the handler, lParam: the code
// What the dialog answers to WM_LOGIN_RPC_SUCCESS when it took the reply (and freed it).
constexpr LRESULT kLoginReplyTaken = 1;

// What a login call's callback may know of its dialog: it outlives the dialog, so a call that
// completes after the dialog ended (or was destroyed) finds it ended and delivers nothing.
struct LoginWndLife {
  std::atomic<HWND> hwnd{nullptr};
  std::atomic<bool> ended{false};
};

class CLoginWnd;

// Carries one login call's outcome to the dialog that sent it, as a message that the UI thread
// handles while the library's thread waits.
class AsyncLoginCallback : public kiv::AsyncRpcCallbackBase {
 public:
  using SuccessHandler = void (CLoginWnd::*)(const std::string& reply);
  using FailureHandler = void (CLoginWnd::*)(int code);

  AsyncLoginCallback(std::weak_ptr<LoginWndLife> window, SuccessHandler onSuccess, FailureHandler onFailure)
      : window_(std::move(window)), successHandler_(onSuccess), failureHandler_(onFailure) {}

  void OnRpcSuccess(const std::string& reply) override;
  void OnRpcFail(int code) override;

 private:
  // The dialog's window when it has not ended; null otherwise.
  HWND liveWindow() const;

  std::weak_ptr<LoginWndLife> window_;
  SuccessHandler successHandler_;
  FailureHandler failureHandler_;
};

class CLoginWnd : public LOOM::SHostDialog {
  friend class AsyncLoginCallback;

 public:
  // Over the layout "LAYOUT:XML_LOGIN_WND".
  CLoginWnd();
  explicit CLoginWnd(const wchar_t* layoutRef);
  ~CLoginWnd() override;

  const LoginResult& GetLoginResult() const { return loginResult_; }
  int GetLoginMode() const { return loginMode_; }
  bool IsLoading() const { return isLoading_; }

  BOOL HandleEvent(LOOM::EventArgs* args) override;
  BOOL OnInitDialog();
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD dwMsgMapID = 0) override;
  void EndDialog(INT_PTR code) override;
  // Return presses the login button of the page shown.
  int DefaultButtonId() const override;

  // Pages and validation.
  void InitializeControls();
  void OnLanguageChange();
  void UpdateAllTextElements(LOOM::SWindow* root);
  void UpdatePageTexts();
  std::wstring Translate(const wchar_t* key) const;
  void ShowLoginPage(int mode);
  void SwitchTab(int mode);
  void UpdateLoginButtonState();
  void OnEmailLogin();
  void OnAccountLogin();
  void OnAnonymousLogin();
  // The page's login button was pressed (a click or Return): its login, or, while the button is
  // greyed for an empty field, the message that names that field.
  void OnLoginButton(int mode);

  // Results, loading overlay, error strip, remembered credentials.
  void OnEmailLoginSuccess(const std::string& reply);
  void OnUidLoginSuccess(const std::string& reply);
  void OnAnonymousLoginSuccess(const std::string& reply);
  void OnLoginFail(int code);
  void SetLoadingState(bool loading);
  void ShowError(const std::wstring& text);
  void AnimateLoading();
  void SaveCredentials();
  void LoadCredentials();
  // The password of the running login is wiped and forgotten.
  void ForgetPendingCredential();
  // A password field's text, read into one buffer that the caller wipes.
  static std::wstring PasswordTextOf(LOOM::SWindow* passwordField);

  // Fitting the dialog to the language.
  void ApplyAdaptiveLayout();

 private:
  static constexpr UINT_PTR kErrorTimer = 100;
  static constexpr UINT_PTR kLoadingTimer = 101;

  LOOM::SWindow* Find(const wchar_t* name) const;
  void SetEnabledByName(const wchar_t* name, bool enabled);
  void OpenWebPage(const wchar_t* path);
  // Checks the page's two fields and sends their login request.
  void SendCredentialLogin(LOOM::SWindow* accountField, LOOM::SWindow* passwordField, LOOM::SWindow* remember,
                           const wchar_t* (*inputError)(const std::string&, const std::string&), const char* method,
                           AsyncLoginCallback::SuccessHandler onSuccess);
  // Sends a login request, with a callback that knows this dialog only through its life record.
  void SendLogin(const char* method, const std::string& request, AsyncLoginCallback::SuccessHandler onSuccess);
  void HandleLoginReply(LoginKind kind, const std::string& reply);
  int ComboSelection() const;
  bool SelectComboIndex(int index);
  void ShowMessage(const std::wstring& text);
  // The message of the page's first empty field, with the focus put into that field.
  void ShowMissingField();
  // A disabled button hears no mouse: the dialog notices a click on the greyed login button itself.
  void NoteGreyedButtonClick(UINT message, LPARAM lParam);

  int loginMode_ = 0;
  LOOM::SWindow* editEmail_ = nullptr;
  LOOM::SWindow* editEmailPassword_ = nullptr;
  LOOM::SWindow* editAccountId_ = nullptr;
  LOOM::SWindow* editAccountPassword_ = nullptr;
  LOOM::SWindow* checkRememberEmail_ = nullptr;
  LOOM::SWindow* checkRememberAccount_ = nullptr;
  LOOM::SWindow* comboLanguage_ = nullptr;
  LoginResult loginResult_;
  bool isLoading_ = false;
  int loadingTimerId_ = 0;
  int loadingFrame_ = 0;

  std::shared_ptr<LoginWndLife> life_ = std::make_shared<LoginWndLife>();
  // The credential of the running login, stored only once the service accepted it.
  struct PendingCredential {
    const wchar_t* target = nullptr;
    std::wstring userName;
    std::wstring password;
  } pendingCredential_;
  LayoutOriginals layoutOriginals_;
  // The left button went down on the greyed login button.
  bool greyedPress_ = false;
};
