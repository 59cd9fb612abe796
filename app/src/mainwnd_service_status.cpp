// The main window's status line: one line under the connect button that says why the service
// or the tunnel is not there, in the user's language, and says nothing once they are back.
// While the service cannot be reached, the window asks it again now and then.
#include "app/language_manager.h"
#include "app/mainwnd.h"
#include "control/SStatic.h"
#include "mainwnd_log.h"

void MainWnd::setStatusLine(const wchar_t* key) {
  statusKey_ = key != nullptr ? key : L"";
  showStatusLine();
}

void MainWnd::showStatusLine() {
  if (textServiceStatus_ == nullptr) return;
  const std::wstring text =
      statusKey_.empty() ? std::wstring() : LanguageManager::GetInstance().Translate(statusKey_, L"dlg_main");
  textServiceStatus_->SetWindowText(text.c_str());
  textServiceStatus_->SetVisible(statusKey_.empty() ? FALSE : TRUE, TRUE);
}

void MainWnd::killTimerIfArmed(UINT_PTR id, bool& armed) {
  if (!armed) return;
  KillTimer(id);
  armed = false;
}

// A tunnel that is logging in again says so itself; the service's state does not replace that.
void MainWnd::noteServiceReachable(bool reachable) {
  if (reachable) {
    killTimerIfArmed(kServiceRetryTimer, serviceRetryArmed_);
    if (statusKey_ == kStatusServiceUnreachable || statusKey_ == kStatusNoServerList) {
      APP_LOG(kMainWndLogDetail, "[MainWnd] The service answers again");
      setStatusLine(nullptr);
    }
    return;
  }
  if (statusKey_.empty() || statusKey_ == kStatusNoServerList) {
    APP_LOG(kAppLogWarning, "[MainWnd] WARNING: the service cannot be reached");
    setStatusLine(kStatusServiceUnreachable);
  }
  if (!serviceRetryArmed_ && SetTimer(kServiceRetryTimer, kServiceRetryMs) != 0) serviceRetryArmed_ = true;
}

// What the window shows comes from these replies; each handler keeps what it has when its call
// fails again.
void MainWnd::onServiceRetry() {
  killTimerIfArmed(kServiceRetryTimer, serviceRetryArmed_);
  APP_LOG(kMainWndLogDetail, "[MainWnd] Asking the service again");
  refreshAfterAnonymous();
}
