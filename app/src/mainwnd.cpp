/*
 * Runs the main window: turns button events, window messages, timers and tray clicks into actions,
 * and shows the connection, the account and the links. OnInitDialog looks the controls up once and
 * keeps the pointers, which the other methods test for null; it then asks for the configuration,
 * regions and products and continues with the known user or an anonymous activation. Outcomes of
 * service calls and of the tunnel's login come back as window messages through
 * ProcessWindowMessage. connectState_ is the state they share: refreshUI picks the visible page by
 * it, and onClose and onLogout decide by it whether the tunnel must be stopped.
 */
#include "app/mainwnd.h"

#include <time.h>

#include "EventArgs.h"
#include "SApplication.h"
#include "app/app_context.h"
#include "app/app_log.h"
#include "app/app_message_box.h"
#include "app/constants.h"
#include "app/kivnet_facade.h"
#include "app/language_manager.h"
#include "app/main_window_handle.h"
#include "app/page_opening.h"
#include "app/text_convert.h"
#include "app/tunnel_controller.h"
#include "app/web_address.h"
#include "control/SComboBox.h"
#include "control/SLink.h"
#include "control/SMenuEx.h"
#include "control/SRadioBox.h"
#include "control/SStatic.h"
#include "control/STabCtrl.h"
#include "mainwnd_log.h"

using LOOM::EventArgs;

namespace {

// Texts set from code come from the dlg_main context, so a key must exist there to be translated.
std::wstring translated(const wchar_t* key) { return LanguageManager::GetInstance().Translate(key, L"dlg_main"); }

// An event may come from a control without a name; the null test keeps wcscmp from reading through
// a null pointer.
bool senderIs(const EventArgs* args, const wchar_t* name) {
  return args->nameFrom_ != nullptr && wcscmp(args->nameFrom_, name) == 0;
}

// "2025-03-01 08:30:00"; a time the runtime cannot express is shown as "-".
std::wstring localTimeText(int64_t seconds) {
  const time_t value = static_cast<time_t>(seconds);
  struct tm local {};
  if (localtime_s(&local, &value) != 0) return L"-";
  char text[64];
  // strftime returns 0 when the text does not fit. This format needs 20 bytes with its terminator
  // for a four-digit year, well within the 64.
  if (strftime(text, sizeof text, "%F %T", &local) == 0) return L"-";
  return ansiToWide(text);
}

}  // namespace

MainWnd::MainWnd(const wchar_t* layout) : SHostWnd(layout) {}

// Covers a window that goes away without passing through onClose. The published handle is cleared
// only while it still names this window, so a handle published by another one is left alone.
MainWnd::~MainWnd() {
  if (publishedMainWindowHandle() == GetHwnd()) publishMainWindowHandle(nullptr);
  removeTrayIcon();
  Sleep(100);
}

// Searches the whole tree below the window (-1 sets no depth limit) and checks the class before
// the static_cast, which itself checks nothing. A control that is absent and one of the wrong
// class both give null and a log line, so callers must test the result.
template <class T>
T* MainWnd::findControl(const wchar_t* name) const {
  SWindow* found = FindChildByName(name, -1);
  if (found != nullptr && found->IsClassName(T::StaticClassTag())) return static_cast<T*>(found);
  APP_LOG(kMainWndLogMissing,
          "FindChildByName2 Failed, no window of class [%ls] with name of [%ls] was found within [%d] levels",
          T::StaticClassTag(), name, -1);
  return nullptr;
}

// The order matters: the controls are looked up first because the text and page updates work on
// them, the window is drawn from the stored state next, and the service calls come last to bring
// newer data.
LRESULT MainWnd::OnInitDialog() {
  connectState_ = kNotConnected;
  tabctrlMain_ = findControl<LOOM::STabCtrl>(L"tabctrl_main");
  textAppVersion_ = findControl<LOOM::SStatic>(L"text_app_version");
  textUserId_ = findControl<LOOM::SStatic>(L"text_user_id");
  textExpireTime_ = findControl<LOOM::SStatic>(L"text_expire_time");
  tabctrlConnect_ = findControl<LOOM::STabCtrl>(L"tabctrl_connect");
  comboboxClusterSelect_ = findControl<LOOM::SComboBox>(L"combobox_cluster_select");
  linkHome_ = findControl<LOOM::SLink>(L"link_home");
  linkAlarm_ = findControl<LOOM::SLink>(L"link_alarm");
  radioUdp_ = findControl<LOOM::SRadioBox>(L"radio_udp");
  radioTcp_ = findControl<LOOM::SRadioBox>(L"radio_tcp");
  textServiceStatus_ = findControl<LOOM::SStatic>(L"text_service_status");

  if (radioUdp_ != nullptr && radioTcp_ != nullptr) {
    // 0 stands for UDP and any other value for TCP, so an unexpected stored value still leaves
    // exactly one button checked.
    const bool tcp = AppContext::getInstance().networkProtocol != 0;
    radioUdp_->SetCheck(tcp ? FALSE : TRUE);
    radioTcp_->SetCheck(tcp ? TRUE : FALSE);
  }
  updateAllTexts();

  // The tray icon: a click brings the window back, a right click opens the menu.
  LOOM::SApplication* app = LOOM::SApplication::GetSingletonPtr();
  if (app != nullptr && trayIcon_ == nullptr) trayIcon_ = app->LoadIcon(L"ICON_LOGO", 24, 0);
  NOTIFYICONDATAW& nid = notifyIcon_.iconData;
  nid = NOTIFYICONDATAW{};
  nid.cbSize = sizeof(NOTIFYICONDATAW);
  nid.hWnd = GetHwnd();
  nid.uID = kTrayIconId;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid.uCallbackMessage = WM_TRAY_NOTIFY;
  nid.hIcon = trayIcon_;
  // szTip holds 128 characters and the structure was zeroed above, so copying at most 127 always
  // leaves a terminator.
  wcsncpy(nid.szTip, L"Brimsel", 127);
  if (nid.cbSize == sizeof(NOTIFYICONDATAW) && !Shell_NotifyIconW(NIM_ADD, &nid))
    APP_LOG(kAppLogError, "[MainWnd] The tray icon could not be added");

  // From here on another thread can read the handle, so it is published after the controls have
  // been looked up.
  publishMainWindowHandle(GetHwnd());
  refreshUI();

  getAppConfig();
  getClusterRegions();
  getChargeProductList();
  const UserInfo& user = AppContext::getInstance().userInfo;
  // Both parts are needed to ask for a user's status: an id without a token, or a token without an
  // id, goes to the anonymous activation like a first start.
  if (user.uid != 0 && !user.token.empty())
    getUserStatus();
  else
    activeAnonymous();
  return 0;
}

// Returns TRUE only for events acted on here; an unknown sender or event type gives FALSE, so a
// new button needs its own branch.
BOOL MainWnd::HandleEvent(EventArgs* args) {
  if (args == nullptr) return FALSE;
  if (args->GetID() == LOOM::EventCmd::EventID) {
    if (senderIs(args, L"btn_close")) {
      onClose();
    } else if (senderIs(args, L"btn_min")) {
      // Minimized first and hidden second: the hidden window still counts as iconic, and
      // onTrayNotify relies on that to tell whether a click should bring it back.
      SendMessageW(GetHwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
      ShowWindow(GetHwnd(), SW_HIDE);
    } else if (senderIs(args, L"btn_menu")) {
      showTrayMenu();
    } else if (senderIs(args, L"btn_shopping") || senderIs(args, L"btn_buy")) {
      openShopping();
    } else if (senderIs(args, L"btn_setting")) {
      showMainPage(L"page_setting");
    } else if (senderIs(args, L"btn_shopping_backward") || senderIs(args, L"btn_setting_backward")) {
      showMainPage(L"page_main");
    } else if (senderIs(args, L"btn_start_connect")) {
      onStartConnect();
    } else if (senderIs(args, L"btn_cancel_connect")) {
      onCancelConnect();
    } else if (senderIs(args, L"btn_stop_connect")) {
      onStopConnect();
    } else if (senderIs(args, L"btn_logout")) {
      onLogout();
    } else if (senderIs(args, L"radio_udp") || senderIs(args, L"radio_tcp")) {
      onProtocolChanged();
    } else {
      return FALSE;
    }
    return TRUE;
  }
  if (args->GetID() == LOOM::EventCBDropdown::EventID && senderIs(args, L"combobox_cluster_select")) {
    onClusterDropdown();
    return TRUE;
  }
  if (args->GetID() == LOOM::EventCBSelChange::EventID && senderIs(args, L"combobox_cluster_select")) {
    onClusterSelect(args);
    return TRUE;
  }
  return FALSE;
}

// Messages not answered here go on to SHostWnd, the base class. Answered ones set lResult and
// return TRUE.
BOOL MainWnd::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                   DWORD dwMsgMapID) {
  switch (uMsg) {
    case WM_CLOSE:
      onClose();
      lResult = 0;
      return TRUE;
    case WM_INITDIALOG:
      lResult = OnInitDialog();
      return TRUE;
    case WM_ENDSESSION:
      // The process ends right after this answer: the window closes as the user would close
      // it, so that the tunnel is taken down and the computer is left as after a disconnect.
      if (wParam) onClose();
      lResult = 0;
      return TRUE;
    case WM_COMMAND:
      // The high word is 0 for a menu choice; other WM_COMMAND messages are answered without any
      // action.
      if (HIWORD(wParam) == 0) {
        switch (LOWORD(wParam)) {
          case kTrayExit:
            // Posted rather than called, so the window is destroyed only after this message has
            // been dealt with.
            PostMessageW(GetHwnd(), WM_CLOSE, 0, 0);
            break;
          case kTraySettings:
            showMainPage(L"page_setting");
            break;
          case kTrayBuy:
            openShopping();
            break;
          default:
            break;
        }
      }
      lResult = 0;
      return TRUE;
    case WM_MAINWND_RPC_SUCCESS:
      lResult = onRpcSuccess(wParam, lParam);
      return TRUE;
    case WM_MAINWND_RPC_FAIL:
      lResult = onRpcFail(wParam, lParam);
      return TRUE;
    case WM_TUNNEL_LOGIN_RESULT:
      onTunnelLoginResult(static_cast<int>(wParam), static_cast<int>(lParam));
      lResult = 0;
      return TRUE;
    case UM_SETLANGUAGE:
      // The controls hear of the new language first; updateAllTexts then writes the texts that are
      // set from code, so these are the ones that stand.
      BroadcastMessage(UM_SETLANGUAGE, wParam, lParam);
      updateAllTexts();
      lResult = 0;
      return TRUE;
    case WM_TRAY_NOTIFY:
      onTrayNotify(lParam);
      lResult = 0;
      return TRUE;
    case WM_TIMER:
      if (wParam == kAnonymousActivationTimer) {
        onAnonymousActivationTimeout();
      } else if (wParam == kConnectTimeoutTimer) {
        onConnectTimeout();
      } else if (wParam == kServiceRetryTimer) {
        onServiceRetry();
      } else {
        // Leaves the switch, not just the if chain, so a timer with a foreign id still reaches
        // SHostWnd.
        break;
      }
      lResult = 0;
      return TRUE;
    default:
      break;
  }
  return SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

// A left click toggles the window: an iconic one is shown and brought to the front, one on screen
// is minimized and hidden just as btn_min does it.
void MainWnd::onTrayNotify(LPARAM mouseMessage) {
  if (mouseMessage == WM_LBUTTONDOWN) {
    if (IsIconic(GetHwnd())) {
      ShowWindow(GetHwnd(), SW_SHOW);
      SwitchToThisWindow(GetHwnd(), TRUE);
    } else {
      SendMessageW(GetHwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
      ShowWindow(GetHwnd(), SW_HIDE);
    }
  } else if (mouseMessage == WM_RBUTTONDOWN) {
    showTrayMenu();
  }
}

// The window handle is null until OnInitDialog has filled the data, so an icon that was never set
// up is not deleted. Both onClose and the destructor call this; deleting an icon that is already
// gone merely fails.
void MainWnd::removeTrayIcon() {
  if (notifyIcon_.iconData.hWnd != nullptr) Shell_NotifyIconW(NIM_DELETE, &notifyIcon_.iconData);
}

// Takes the tunnel down and resets everything tied to the attempt, including the timeout that
// would otherwise fire for a connection no longer wanted. It does not redraw the page: a caller
// that needs the window to show the new state calls refreshUI afterwards.
void MainWnd::stopTunnel() {
  TunnelController::getInstance().stop();
  connectState_ = kNotConnected;
  killTimerIfArmed(kConnectTimeoutTimer, connectTimerArmed_);
  reconnecting_ = false;
  // Only the two statuses about a lost connection are cleared, since they end with the tunnel; any
  // other status line stays.
  if (statusKey_ == kStatusReconnecting || statusKey_ == kStatusNetworkAway) setStatusLine(nullptr);
}

void MainWnd::onClose() {
  // A tunnel left up while connecting would keep the computer's traffic and DNS captured after
  // the program ended, so closing stops it in both states.
  if (connectState_ == kConnecting || connectState_ == kConnected) {
    stopTunnel();
    refreshUI();
  }
  // Both timers are ended while the window still exists, so neither can start new work during the
  // closing.
  killTimerIfArmed(kAnonymousActivationTimer, activationTimerArmed_);
  killTimerIfArmed(kServiceRetryTimer, serviceRetryArmed_);
  removeTrayIcon();
  // Withdrawn before DestroyWindow, so that other threads stop picking up a handle that is about
  // to become invalid.
  publishMainWindowHandle(nullptr);
  DestroyWindow();
}

// Opens the menu at the mouse position, for btn_menu as well as for a right click on the tray
// icon. The chosen entry comes back to this window as WM_COMMAND, where ProcessWindowMessage acts
// on it.
void MainWnd::showTrayMenu() {
  POINT cursor{};
  GetCursorPos(&cursor);
  LOOM::SMenuEx menu;
  if (!menu.LoadMenu(L"smenuex:menu", GetHwnd())) {
    APP_LOG(kAppLogError, "[MainWnd] The tray menu could not be loaded");
    return;
  }
  menu.TrackPopupMenu(0, cursor.x, cursor.y, GetHwnd(), 100);
}

void MainWnd::showMainPage(const wchar_t* page) {
  if (tabctrlMain_ != nullptr) tabctrlMain_->SetCurSelByName(page);
}

// With a winpay_url in the configuration the shop is a page of this window; without one the
// pricing page's address is opened or shown instead.
void MainWnd::openShopping() {
  const std::string winpayUrl = AppContext::getInstance().vpnConfig.winpay_url;
  if (!winpayUrl.empty())
    showMainPage(L"page_shopping");
  else
    openPageOrShowAddress(GetHwnd(), pricingPageUrl());
}

// Stores the choice as 0 for UDP or 1 for TCP and saves it at once. The tunnel is not touched
// here, and with neither button checked nothing is saved.
void MainWnd::onProtocolChanged() {
  AppContext& ctx = AppContext::getInstance();
  if (radioUdp_ != nullptr && radioUdp_->IsChecked()) {
    ctx.networkProtocol = 0;
    ctx.saveConfig();
    APP_LOG(kMainWndLogNote, "[MainWnd] Network protocol changed to UDP");
  } else if (radioTcp_ != nullptr && radioTcp_->IsChecked()) {
    ctx.networkProtocol = 1;
    ctx.saveConfig();
    APP_LOG(kMainWndLogNote, "[MainWnd] Network protocol changed to TCP");
  }
}

void MainWnd::onLogout() {
  const std::wstring text = translated(L"logout_confirm_msg");
  const std::wstring caption = translated(L"confirm_title");
  if (showAppMessageBox(GetHwnd(), text, caption, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // Stopped while the user's data is still there. It also sets connectState_ to kNotConnected, so
  // the WM_CLOSE posted below does not stop the tunnel a second time.
  if (connectState_ == kConnecting || connectState_ == kConnected) stopTunnel();
  AppContext& ctx = AppContext::getInstance();
  ctx.clearUserInfo();
  // Set before the close is posted, so the flag is already in place when the window goes.
  ctx.needRelogin = true;
  PostMessageW(GetHwnd(), WM_CLOSE, 0, 0);
}

// Asks for the regions each time the list is opened, so it is not left at what the start of the
// program received.
void MainWnd::onClusterDropdown() {
  APP_LOG(kMainWndLogDetail, "[MainWnd] User clicked server dropdown, fetching latest server list...");
  getClusterRegions();
}

// Redraws everything from the stored state and can be called at any time after OnInitDialog has
// looked up the controls. A change of connectState_ becomes visible only through a call to this.
void MainWnd::refreshUI() {
  updateVersionText();
  updateLinks();
  updateClusterRegionUI();
  updateAccountDisplay();
  initProductList();
  if (tabctrlConnect_ != nullptr) {
    static const wchar_t* const kPages[] = {L"page_unconnected", L"page_connecting", L"page_connected"};
    // The state is the index into kPages, so the order of the names must follow the state values;
    // the range check keeps any other value from reading outside the array.
    if (connectState_ >= kNotConnected && connectState_ <= kConnected) {
      tabctrlConnect_->SetCurSelByName(kPages[connectState_]);
      // The server can be chosen only while no connection is up or being made.
      if (comboboxClusterSelect_ != nullptr) comboboxClusterSelect_->SetEnabled(connectState_ == kNotConnected, TRUE);
    }
  }
  updateAllTexts();
}

// Writes the texts that the table ties to a control, as tooltip where tip is true and as window
// text otherwise. A control absent from the layout is skipped. A new text of this kind needs only
// a new row.
void MainWnd::updateAllTexts() {
  struct TextKey {
    const wchar_t* control;
    const wchar_t* key;
    bool tip;
  };
  static const TextKey kTexts[] = {
      {L"text_network_protocol_selection", L"network_protocol_selection", false},
      {L"text_default_fast_speed", L"default_fast_speed", false},
      {L"text_prevent_blocking", L"prevent_blocking_special_cases", false},
      {L"text_feature_not_available", L"feature_not_available", false},
      {L"btn_logout", L"logout", false},
      {L"txt_start_connect", L"click_to_start", false},
      {L"txt_cancel_connect", L"vpn_connecting", false},
      {L"txt_stop_connect", L"vpn_connected", false},
      {L"btn_start_connect", L"click_to_start_tip", true},
      {L"btn_cancel_connect", L"click_to_cancel_tip", true},
      {L"btn_stop_connect", L"click_to_disconnect_tip", true},
  };
  for (const TextKey& entry : kTexts) {
    SWindow* control = FindChildByName(entry.control, -1);
    if (control == nullptr) continue;
    const std::wstring text = translated(entry.key);
    if (entry.tip)
      control->SetTipText(text.c_str());
    else
      control->SetWindowText(text.c_str());
  }
  showStatusLine();
}

// Without an account the welcome page is shown and the account texts stay as they were.
void MainWnd::updateAccountDisplay() {
  const UserInfo& user = AppContext::getInstance().userInfo;
  // The whole account id: an id above 2^31 or a multiple of 2^32 is still an account.
  if (user.uid == 0) {
    showMainPage(L"page_welcome");
    return;
  }
  // Only the page at index 0 is left for page_main; a user on the settings or shopping page is not
  // thrown back by a refresh.
  if (tabctrlMain_ != nullptr && tabctrlMain_->GetCurSel() == 0) showMainPage(L"page_main");
  if (textUserId_ != nullptr) {
    const std::wstring text = translated(L"user_account_display") + std::to_wstring(user.uid);
    textUserId_->SetWindowText(text.c_str());
  }
  if (textExpireTime_ != nullptr) {
    // Isolated left to right: after Arabic letters the bidirectional algorithm would otherwise
    // take the digits for Arabic numbers and show the date as 12-01-2027.
    const std::wstring text = translated(L"expire_time_display") + L"\u2066" + localTimeText(user.expire) + L"\u2069";
    textExpireTime_->SetWindowText(text.c_str());
  }
}

void MainWnd::updateVersionText() {
  if (textAppVersion_ == nullptr) return;
  const std::wstring text = translated(L"version") + ansiToWide(appVersionText);
  textAppVersion_->SetWindowText(text.c_str());
}

// Sets text, target and tooltip together, so the tooltip names exactly the address the link opens.
void MainWnd::updateLinks() {
  const VpnConfig& config = AppContext::getInstance().vpnConfig;
  // A link opens its target when clicked: only web pages are given to it.
  auto setLink = [](LOOM::SLink* link, const std::wstring& text, const std::string& url) {
    if (link == nullptr) return;
    // A refused address becomes an empty target, which also clears one set earlier. The warning
    // below is for an address that was given but refused; an empty one is simply not configured.
    const std::wstring target = isWebAddress(url) ? utf8ToWide(url.c_str()) : std::wstring();
    if (!url.empty() && target.empty())
      APP_LOG(kAppLogWarning, "[MainWnd] Link target '%s' is not a web address; the link opens nothing",
              url.c_str());
    link->SetWindowText(text.c_str());
    link->ApplyAttribute(L"href", target.c_str(), FALSE);
    link->SetTipText(target.c_str());
  };
  setLink(linkHome_, translated(L"official_website"), config.winfree_flow_text_url);
  setLink(linkAlarm_, utf8ToWide(config.win_tip_text.c_str()), config.win_tip_url);
}
