// The login dialog's results: the callback that brings a call's outcome to the UI thread, the
// result handlers, the loading overlay, the error strip and the remembered credentials.
#include <windows.h>

#include <cstdio>
#include <memory>

#include "SWindow.h"
#include "app/app_context.h"
#include "app/app_message_box.h"
#include "app/kivnet_facade.h"
#include "app/login_credentials.h"
#include "app/login_log.h"
#include "app/login_wnd.h"
#include "app/secret_text.h"

using LOOM::SWindow;

namespace {

constexpr UINT kErrorShownMs = 5000;
// A full turn of the loading dots takes 8 frames of 100 ms, 800 ms. kLoadingFrames is also the
// number of dot windows that AnimateLoading looks up, so both change together.
constexpr UINT kLoadingFrameMs = 100;
constexpr int kLoadingFrames = 8;

// The controls a running login disables.
const wchar_t* const kInputs[] = {L"edit_email",       L"edit_email_password", L"btn_email_login",
                                  L"edit_account_id",  L"edit_account_password", L"btn_account_login",
                                  L"btn_anonymous_login", L"combo_language"};
// Kept apart from kInputs because SetLoadingState switches the inputs in every case, but the tabs
// only when it finds the overlay.
const wchar_t* const kTabs[] = {L"btn_tab_email", L"btn_tab_account", L"btn_tab_anonymous"};

// The overlay's text by login mode, without its trailing dots.
const wchar_t* loadingText(int mode) {
  switch (mode) {
    case 0:
      return L"Logging in with email";
    case 1:
      return L"Logging in with account";
    case 2:
      return L"Creating anonymous session";
    default:
      return L"Processing";
  }
}

}  // namespace

// The weak pointer lets a callback outlive its dialog: the handle is given out only while the
// shared life record exists and is not marked ended. The window can still go between this answer
// and the send, which is why OnRpcSuccess also checks what SendMessageW returns.
HWND AsyncLoginCallback::liveWindow() const {
  std::shared_ptr<LoginWndLife> life = window_.lock();
  if (!life || life->ended) return nullptr;
  return life->hwnd;
}

// Hands the reply to the UI thread by a message. SendMessageW returns only after the window
// procedure has answered, so successHandler_, passed by address, stays valid for the whole
// handling as long as this callback object does.
void AsyncLoginCallback::OnRpcSuccess(const std::string& reply) {
  HWND window = liveWindow();
  if (!window) {
    LOGIN_LOG(kAppLogInfo, "[LOGIN] A reply came after the dialog ended; dropped");
    return;
  }
  // The reply belongs to the caller, so the dialog gets a heap copy that it can own beyond this
  // call.
  auto copy = std::make_unique<std::string>(reply);
  // The dialog owns the copy once it answers that it took it; a window that is gone by now
  // took nothing.
  if (SendMessageW(window, WM_LOGIN_RPC_SUCCESS, reinterpret_cast<WPARAM>(&successHandler_),
                   reinterpret_cast<LPARAM>(copy.get())) == kLoginReplyTaken) {
    // Releasing without kLoginReplyTaken would leak the copy; keeping it after that answer would
    // free it twice.
    copy.release();
    return;
  }
  LOGIN_LOG(kAppLogInfo, "[LOGIN] The dialog's window was gone when its reply came; dropped");
}

// The code travels by value in the LPARAM, so unlike a reply it leaves nothing to own or free, and
// the window's answer is not needed.
void AsyncLoginCallback::OnRpcFail(int code) {
  HWND window = liveWindow();
  if (!window) {
    LOGIN_LOG(kAppLogInfo, "[LOGIN] A failure (%d) came after the dialog ended; dropped", code);
    return;
  }
  SendMessageW(window, WM_LOGIN_RPC_FAIL, reinterpret_cast<WPARAM>(&failureHandler_), static_cast<LPARAM>(code));
}

void CLoginWnd::OnEmailLoginSuccess(const std::string& reply) { HandleLoginReply(LoginKind::Email, reply); }
void CLoginWnd::OnUidLoginSuccess(const std::string& reply) { HandleLoginReply(LoginKind::Account, reply); }
void CLoginWnd::OnAnonymousLoginSuccess(const std::string& reply) { HandleLoginReply(LoginKind::Anonymous, reply); }

void CLoginWnd::ShowMessage(const std::wstring& text) {
  const std::wstring caption = Translate(L"error_title");
  showAppMessageBox(GetHwnd(), text, caption, MB_ICONERROR);
}

// Ends a login attempt that got a reply. An unreadable reply goes to the error strip and a refusal
// to a message box, both leaving the dialog open for another try; a success stores the user, then
// the remembered credential, then the result, and closes the dialog.
void CLoginWnd::HandleLoginReply(LoginKind kind, const std::string& reply) {
  if (!IsWindow(GetHwnd())) return;
  // Comes before any outcome is shown, so that the modal box of a refusal does not stand over a
  // dialog that is still locked and animated.
  SetLoadingState(false);
  const LoginReplyOutcome outcome =
      interpretLoginReply(kind, reply, [this](const wchar_t* key) { return Translate(key); });
  if (outcome.display == LoginReplyOutcome::Strip) {
    LOGIN_LOG(kAppLogWarning, "[LOGIN] The reply (%zu bytes) does not parse", reply.size());
    ForgetPendingCredential();
    ShowError(outcome.text);
    return;
  }
  if (outcome.display == LoginReplyOutcome::Box) {
    LOGIN_LOG(kAppLogWarning, "[LOGIN] The service refused the login: ret %d", outcome.ret);
    ForgetPendingCredential();
    ShowMessage(outcome.text);
    return;
  }
  AppContext& context = AppContext::getInstance();
  // Works on a copy of the current user so that fields the reply does not carry keep their values;
  // the password, for one, is replaced only when the outcome has one.
  UserInfo user = context.userInfo;
  user.uid = outcome.uid;
  user.token = outcome.token;
  user.expire = outcome.expire;
  if (outcome.hasPassword) user.password = outcome.password;
  context.setUserInfo(user);
  KivNet::setUser(user.token, user.uid);
  LOGIN_LOG(kAppLogInfo, "[LOGIN] Signed in: uid %llu", static_cast<unsigned long long>(user.uid));
  // Remembered only now: a mistyped password must not replace one that worked.
  if (pendingCredential_.target) {
    writeLoginCredential(pendingCredential_.target, pendingCredential_.userName, pendingCredential_.password);
    ForgetPendingCredential();
  }
  // Filled before EndDialog, since the dialog is over once that call has taken effect.
  loginResult_.success = true;
  loginResult_.uidText = std::to_string(user.uid);
  loginResult_.token = user.token;
  loginResult_.loginType = static_cast<int32_t>(kind);
  if (loadingTimerId_ != 0) {
    KillTimer(kLoadingTimer);
    loadingTimerId_ = 0;
  }
  EndDialog(IDOK);
}

// The call itself failed, so there is no reply to interpret. The credential held for this attempt
// is dropped here as well, or a later success could store it.
void CLoginWnd::OnLoginFail(int code) {
  if (!IsWindow(GetHwnd())) return;
  LOGIN_LOG(kAppLogWarning, "[LOGIN] The login call failed: %d", code);
  ForgetPendingCredential();
  SetLoadingState(false);
  ShowError(loginCallFailureText(code, [this](const wchar_t* key) { return Translate(key); }));
}

// Locks or unlocks the dialog around a login call. The inputs are switched before the overlay is
// looked up, so a layout without an overlay still locks them; the timer, the tabs and the error
// strip follow only when it is found.
void CLoginWnd::SetLoadingState(bool loading) {
  isLoading_ = loading;
  for (const wchar_t* name : kInputs) SetEnabledByName(name, !loading);
  SWindow* overlay = Find(L"loading_login");
  if (!overlay) return;
  if (loading) {
    overlay->SetVisible(TRUE, TRUE);
    // loadingTimerId_ doubles as the "timer is running" flag: a second call with true neither
    // starts another timer nor throws the animation back to frame 0.
    if (loadingTimerId_ == 0) {
      SetTimer(kLoadingTimer, kLoadingFrameMs);
      loadingTimerId_ = static_cast<int>(kLoadingTimer);
      loadingFrame_ = 0;
    }
    if (SWindow* text = overlay->FindChildByName(L"loading_text", -1)) {
      text->SetWindowText((std::wstring(loadingText(loginMode_)) + L"...").c_str());
    }
    for (const wchar_t* tab : kTabs) SetEnabledByName(tab, false);
    // An empty text hides the strip, so the error of the last attempt does not stay beside the new
    // one.
    ShowError(std::wstring());
  } else {
    if (loadingTimerId_ != 0) {
      KillTimer(kLoadingTimer);
      loadingTimerId_ = 0;
    }
    overlay->SetVisible(FALSE, TRUE);
    for (const wchar_t* tab : kTabs) SetEnabledByName(tab, true);
  }
  Invalidate();
  UpdateNow();
}

// Draws one timer tick. The frame advances before drawing, so the first tick after a start shows
// frame 1; a tick that finds the overlay hidden changes nothing.
void CLoginWnd::AnimateLoading() {
  SWindow* overlay = Find(L"loading_login");
  if (!overlay || !overlay->IsVisible(FALSE)) return;
  loadingFrame_ = (loadingFrame_ + 1) % kLoadingFrames;
  for (int i = 1; i <= kLoadingFrames; ++i) {
    wchar_t name[32];
    std::swprintf(name, sizeof name / sizeof name[0], L"loading_dot_%d", i);
    SWindow* dot = overlay->FindChildByName(name, -1);
    if (!dot) continue;
    // Adding kLoadingFrames keeps the left side of % from going negative. At frame 1, dot 2 has
    // distance 0 and alpha 255, dot 3 has distance 1 and alpha 225, and dot 1 has (0 - 1 + 8) % 8
    // = 7 and alpha 45.
    const int distance = (i - 1 - loadingFrame_ + kLoadingFrames) % kLoadingFrames;
    const int alpha = std::max(45, 255 - 30 * distance);
    dot->ApplyAttribute(L"alpha", std::to_wstring(alpha).c_str(), TRUE);
    dot->Invalidate();
  }
  if (SWindow* text = overlay->FindChildByName(L"loading_text", -1)) {
    // The text gains a dot every second frame: frames 0 and 1 show none, 2 and 3 one, 4 and 5 two,
    // 6 and 7 three.
    const int dots = (loadingFrame_ / 2) % 4;
    text->SetWindowText((std::wstring(loadingText(loginMode_)) + std::wstring(dots, L'.')).c_str());
  }
}

// An empty text hides the strip at once; only a strip with text arms the error timer.
void CLoginWnd::ShowError(const std::wstring& text) {
  if (SWindow* error = Find(L"text_error")) error->SetWindowText(text.c_str());
  if (SWindow* strip = Find(L"error_container")) {
    if (text.empty()) {
      strip->SetVisible(FALSE, TRUE);
    } else {
      strip->SetVisible(TRUE, TRUE);
      SetTimer(kErrorTimer, kErrorShownMs);
    }
  }
  Invalidate();
  UpdateNow();
}

// Holds what the user typed until the outcome is known; HandleLoginReply writes it out after a
// success. The earlier attempt's credential is dropped first, so returning early leaves nothing
// pending.
void CLoginWnd::SaveCredentials() {
  ForgetPendingCredential();
  // Modes other than 0 and 1 yield null for all three controls, so an anonymous login ends at the
  // check below with nothing to remember.
  SWindow* user = loginMode_ == 0 ? editEmail_ : loginMode_ == 1 ? editAccountId_ : nullptr;
  SWindow* password = loginMode_ == 0 ? editEmailPassword_ : loginMode_ == 1 ? editAccountPassword_ : nullptr;
  SWindow* remember = loginMode_ == 0 ? checkRememberEmail_ : loginMode_ == 1 ? checkRememberAccount_ : nullptr;
  if (!user || !password || !remember || !remember->IsChecked()) return;
  const std::wstring userName(static_cast<const wchar_t*>(user->GetWindowText(FALSE)));
  if (userName.empty()) return;
  // A target that is not null is what marks a credential as pending for HandleLoginReply.
  pendingCredential_.target = loginMode_ == 0 ? kEmailCredentialTarget : kAccountCredentialTarget;
  pendingCredential_.userName = userName;
  pendingCredential_.password = PasswordTextOf(password);
}

// The password is wiped before the reset because assigning an empty string need not overwrite the
// old characters in memory.
void CLoginWnd::ForgetPendingCredential() {
  wipeSecret(pendingCredential_.password);
  pendingCredential_ = PendingCredential();
}

// Fills both pages whatever the current mode is. A page without a stored credential is left as it
// is, and its box is ticked only when one was read.
void CLoginWnd::LoadCredentials() {
  struct Page {
    const wchar_t* target;
    SWindow* user;
    SWindow* password;
    SWindow* remember;
  } pages[] = {{kEmailCredentialTarget, editEmail_, editEmailPassword_, checkRememberEmail_},
               {kAccountCredentialTarget, editAccountId_, editAccountPassword_, checkRememberAccount_}};
  for (const Page& page : pages) {
    std::wstring userName;
    std::wstring password;
    if (!readLoginCredential(page.target, &userName, &password)) continue;
    if (page.user) page.user->SetWindowText(userName.c_str());
    if (page.password) page.password->SetWindowText(password.c_str());
    // The edit control has the text by now, so the local copy is not left behind in memory.
    wipeSecret(password);
    if (page.remember) page.remember->SetCheck(TRUE);
  }
}
