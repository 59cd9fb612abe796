// The program: the user-interface framework and the resources set up, one instance at a time,
// the state and the networking library started, then the sign-in loop: the login dialog when no
// valid user is stored, the main window until it closes, the login dialog again after a logout;
// at the end the networking library's threads are ended before the process exits.
#include <windows.h>
#include <ole2.h>

#include <time.h>

#include <string>

#include "SApplication.h"
#include "app/app_context.h"
#include "app/app_log.h"
#include "app/app_message_box.h"
#include "app/constants.h"
#include "app/idle_heap_give_back.h"
#include "app/kivnet_facade.h"
#include "app/language_manager.h"
#include "app/login_wnd.h"
#include "app/mainwnd.h"
#include "app/text_convert.h"
#include "app/tunnel_controller.h"
#include "app/ui_framework.h"
#include "handles/scoped_handle.h"
#include "tunproxy/log.h"
#include "tunproxy/tun.h"

namespace {

void showAppMessage(const wchar_t* key) {
  const std::wstring text = TranslateAppMessage(key);
  const std::wstring caption = TranslateAppMessage(L"app_error_title");
  showAppMessageBox(nullptr, text, caption, MB_OK);
}

bool needsLogin(const UserInfo& user, bool needRelogin) {
  const int64_t now = static_cast<int64_t>(time(nullptr));
  return user.token.empty() || needRelogin || (user.expire > 0 && user.expire < now);
}

enum class LoginOutcome { kSignedIn, kCancelled, kFailed };

LoginOutcome runLoginDialog() {
  CLoginWnd login;
  login.Create(GetActiveWindow(), 0, 0, 0, 0);
  SendMessageW(login.GetHwnd(), WM_INITDIALOG, 0, 0);
  login.CenterOnOwner();
  const INT_PTR result = login.DoModal();
  const bool success = login.GetLoginResult().success;
  if (IsWindow(login.GetHwnd())) login.DestroyWindow();
  if (result != IDOK) return LoginOutcome::kCancelled;
  return success ? LoginOutcome::kSignedIn : LoginOutcome::kFailed;
}

int runMainWindow(LOOM::SApplication& app) {
  int result = 0;
  {
    MainWnd mainWnd(L"LAYOUT:XML_MAINWND");
    mainWnd.Create(GetActiveWindow(), 0, 0, 0, 0);
    SendMessageW(mainWnd.GetHwnd(), WM_INITDIALOG, 0, 0);
    mainWnd.CenterOnOwner();
    ShowWindow(mainWnd.GetHwnd(), SW_SHOWNORMAL);
    result = app.RunMessageLoop(mainWnd.GetHwnd());
  }
  Sleep(100);
  return result;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  OleInitialize(nullptr);
  // The executable's directory becomes the current one: the engine's log and the system resource
  // library are found there by their bare names. When it cannot be entered, the program must not
  // go on in the folder it was started from, which may be anyone's.
  const bool inOwnFolder = enterExeDirectory();

  // Nothing is read or written beside a program whose folder others may change, neither the
  // engine's log nor the system resource library; the user is told once the language is known.
  // Nor is anything where the program could not go: a bare name would mean the starting folder.
  const bool folderIsOwn = inOwnFolder && programFolderIsOwn();
  if (!folderIsOwn) set_log_file_allowed(false);

  UiFramework framework;
  if (!framework.start(instance, folderIsOwn)) {
    OleUninitialize();
    return 1;
  }

  // The user's language comes first, so that even a second start's message speaks it: the one
  // stored in the configuration file, else the system's.
  AppContext& ctx = AppContext::getInstance();
  ctx.setLanguage(L"");
  ctx.loadLanguage();
  LanguageManager::GetInstance().Initialize();

  if (!inOwnFolder) {
    showAppMessage(L"app_folder_not_entered");
    framework.stop();
    OleUninitialize();
    return 1;
  }

  // One program at a time. Creating and asking in one step leaves no moment in which two
  // starting programs both find no other. Only a mutex that exists means another program runs:
  // a failure to make one must not keep the program from starting.
  ScopedHandle instanceMutex(CreateMutexW(nullptr, FALSE, singleInstanceMutexName));
  const DWORD instanceError = GetLastError();
  if (!instanceMutex) {
    APP_LOG(kAppLogError, "[wWinMain] the single-instance mutex cannot be made (error %lu); starting anyway",
            static_cast<unsigned long>(instanceError));
  } else if (instanceError == ERROR_ALREADY_EXISTS) {
    showAppMessage(L"app_single_instance");
    instanceMutex.reset();
    framework.stop();
    OleUninitialize();
    return 0;
  }

  // Its text is the program's own, and without the library beside it the box is the system's.
  if (!folderIsOwn) showAppMessage(L"app_folder_not_private");

  // What a transfer grew goes back once the program is quiet.
  if (!startIdleHeapGiveBack()) APP_LOG(kAppLogError, "[wWinMain] cannot start the idle give-back");

  // A run killed while connected left its servers' host routes; they go before anything else.
  TunnelController::getInstance().removeLeftRoutes();
  // And its adapter the address the connect gave it.
  release_idle_tap_adapters();

  // The language is already applied; the file gives the same one again.
  ctx.init();

  int result = 0;
  for (;;) {
    if (needsLogin(ctx.userInfo, ctx.needRelogin)) {
      ctx.clearUserInfo();
      ctx.needRelogin = false;
      const LoginOutcome outcome = runLoginDialog();
      if (outcome == LoginOutcome::kFailed) showAppMessage(L"app_login_failed");
      if (outcome != LoginOutcome::kSignedIn) break;
    } else {
      KivNet::setUser(ctx.userInfo.token, ctx.userInfo.uid);
    }
    result = runMainWindow(*framework.app());
    if (!ctx.needRelogin) break;
    ctx.clearUserInfo();
  }

  KivNet::endKivNet();
  framework.stop();
  OleUninitialize();
  return result;
}
