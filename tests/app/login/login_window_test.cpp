// The login dialog headless: its pages, the error strip, the loading overlay, the result of
// each reply, and the language switch with its layout.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/app_context.h"
#include "app/language_manager.h"
#include "control/SComboBox.h"
#include "login_window_fixture.h"
#include "message_bytes.h"
#include "signup.pb.h"
#include "thread_state.h"

namespace {

using LOOM::SWindow;

// The result code while the dialog is still open; the tests below see it replaced by IDOK or
// IDCANCEL.
constexpr int kNotEnded = LOOM::SHostDialog::kNotEnded;

// Packs a colour with red in the lowest byte and full alpha on top: opaque(0x60, 0xa5, 0xfa) gives
// 0xFFFAA560.
constexpr COLORREF opaque(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16) | 0xFF000000u; }

// The fixture's Visible and Enabled answer false for a name that does not exist, so an
// EXPECT_FALSE on them proves something only if the name is real. This test establishes that for
// the names in its table.
TEST_F(LoginWindowTest, TheLayoutHoldsEveryElementTheDialogFindsByName) {
  auto dialog = Open();
  const struct {
    const wchar_t* name;
    const wchar_t* className;
  } elements[] = {
      {L"btn_close", L"imgbtn"}, {L"btn_min", L"imgbtn"}, {L"text_slogan", L"text"},
      {L"btn_tab_email", L"button"}, {L"btn_tab_account", L"button"}, {L"btn_tab_anonymous", L"button"},
      {L"page_email_login", L"window"}, {L"page_account_login", L"window"}, {L"page_anonymous_login", L"window"},
      {L"text_login_with_email", L"text"}, {L"text_login_with_account", L"text"},
      {L"check_remember_email", L"check"}, {L"check_remember_account", L"check"},
      {L"link_forgot_password", L"link"}, {L"link_retrieve_account", L"link"},
      {L"btn_email_login", L"button"}, {L"btn_account_login", L"button"}, {L"btn_anonymous_login", L"button"},
      {L"text_anonymous_title", L"text"}, {L"text_anonymous_desc", L"text"},
      {L"text_login_agreement", L"text"}, {L"link_privacy", L"link"}, {L"text_and", L"text"},
      {L"link_terms", L"link"}, {L"text_version", L"text"}, {L"loading_login", L"window"},
      {L"loading_text", L"text"}, {L"error_container", L"window"}, {L"text_error", L"text"},
  };
  for (const auto& element : elements) {
    SWindow* window = Find(*dialog, element.name);
    ASSERT_NE(window, nullptr) << narrowText(element.name);
    EXPECT_TRUE(window->IsClassName(element.className)) << narrowText(element.name);
  }
  // The dots are numbered from 1, while the animation's frames count from 0: frame n makes dot n +
  // 1 the bright one.
  for (int i = 1; i <= 8; ++i) {
    EXPECT_NE(Find(*dialog, (L"loading_dot_" + std::to_wstring(i)).c_str()), nullptr) << i;
  }
}

TEST_F(LoginWindowTest, OpensOnTheEmailPageWithItsLoginButtonDisabled) {
  auto dialog = Open();
  EXPECT_EQ(dialog->GetLoginMode(), 0);
  EXPECT_TRUE(Visible(*dialog, L"page_email_login"));
  EXPECT_FALSE(Visible(*dialog, L"page_account_login"));
  EXPECT_FALSE(Visible(*dialog, L"page_anonymous_login"));
  EXPECT_FALSE(Enabled(*dialog, L"btn_email_login"));
  EXPECT_FALSE(Visible(*dialog, L"loading_login"));
  EXPECT_FALSE(Visible(*dialog, L"error_container"));
  // The tab of the page shown has the first colour and another tab the second; the next test
  // checks that the two swap on a switch.
  EXPECT_EQ(Find(*dialog, L"btn_tab_email")->GetStyle().GetTextColor(0), opaque(0x60, 0xa5, 0xfa));
  EXPECT_EQ(Find(*dialog, L"btn_tab_account")->GetStyle().GetTextColor(0), opaque(0x94, 0xa3, 0xb8));
}

TEST_F(LoginWindowTest, TabsSwitchPagesAndClearTheErrorStrip) {
  auto dialog = Open();
  dialog->ShowError(L"something went wrong");
  EXPECT_TRUE(Visible(*dialog, L"error_container"));
  Click(*dialog, L"btn_tab_account");
  EXPECT_EQ(dialog->GetLoginMode(), 1);
  EXPECT_TRUE(Visible(*dialog, L"page_account_login"));
  EXPECT_FALSE(Visible(*dialog, L"page_email_login"));
  EXPECT_FALSE(Visible(*dialog, L"error_container"));
  EXPECT_EQ(Find(*dialog, L"btn_tab_account")->GetStyle().GetTextColor(0), opaque(0x60, 0xa5, 0xfa));
  EXPECT_EQ(Find(*dialog, L"btn_tab_email")->GetStyle().GetTextColor(0), opaque(0x94, 0xa3, 0xb8));

  // The tab of the page already shown changes nothing, not even the strip.
  dialog->ShowError(L"still here");
  Click(*dialog, L"btn_tab_account");
  EXPECT_TRUE(Visible(*dialog, L"error_container"));

  Click(*dialog, L"btn_tab_anonymous");
  EXPECT_EQ(dialog->GetLoginMode(), 2);
  EXPECT_TRUE(Visible(*dialog, L"page_anonymous_login"));
  // The anonymous page has nothing to fill in, so its button is enabled at once, unlike the email
  // button on an empty page.
  EXPECT_TRUE(Enabled(*dialog, L"btn_anonymous_login"));
}

// The second message restarts the five seconds. It comes at 3000 ms; at 7500 ms the strip is 4500
// ms old and still shown, although the first message would have run out at 5000 ms. At 8500 ms,
// 5500 ms after the second message, it is hidden and its text is cleared.
TEST_F(LoginWindowTest, TheErrorStripStaysFiveSecondsAfterTheLastMessage) {
  auto dialog = Open();
  dialog->ShowError(L"first");
  Advance(3000);
  dialog->ShowError(L"second");
  EXPECT_EQ(TextOf(*dialog, L"text_error"), L"second");
  Advance(4500);
  EXPECT_TRUE(Visible(*dialog, L"error_container"));
  Advance(1000);
  EXPECT_FALSE(Visible(*dialog, L"error_container"));
  EXPECT_EQ(TextOf(*dialog, L"text_error"), L"");
}

TEST_F(LoginWindowTest, TheErrorStripHidesNoPartOfAPageNorTheAgreement) {
  auto dialog = Open();
  const wchar_t* const tabs[] = {L"btn_tab_email", L"btn_tab_account", L"btn_tab_anonymous"};
  const wchar_t* const pages[] = {L"page_email_login", L"page_account_login", L"page_anonymous_login"};
  const wchar_t* const buttons[] = {L"btn_email_login", L"btn_account_login", L"btn_anonymous_login"};
  for (int mode = 0; mode < 3; ++mode) {
    Click(*dialog, tabs[mode]);
    dialog->ShowError(L"Wrong account or password, please try again");
    // Lets the pending layout and painting happen, since the rectangles and the host cache are
    // read next.
    Pump();
    ASSERT_TRUE(Visible(*dialog, L"error_container"));
    const RECT strip = Find(*dialog, L"error_container")->GetWindowRect();
    // An empty rectangle intersects nothing, so without this check a strip of no height would pass
    // every overlap test below.
    ASSERT_GT(strip.bottom - strip.top, 0);
    for (const wchar_t* name : {pages[mode], buttons[mode], L"text_login_agreement", L"link_privacy", L"link_terms"}) {
      const RECT other = Find(*dialog, name)->GetWindowRect();
      RECT common{};
      // IntersectRect returns nonzero only when the two rectangles share some area, so a strip
      // that merely touches an edge passes.
      EXPECT_FALSE(IntersectRect(&common, &strip, &other))
          << "the strip (" << strip.top << ".." << strip.bottom << ") covers " << narrowText(name) << " ("
          << other.top << ".." << other.bottom << ")";
    }
    // The strip is drawn, red, over whatever lies below it (the cache holds blue, green, red, alpha).
    const uint32_t shown =
        static_cast<uint32_t>(dialog->GetHostCache()->GetPixel(strip.left + 6, (strip.top + strip.bottom) / 2));
    // Read as one number, a pixel is 0xAARRGGBB, so red is bits 16 to 23 and green bits 8 to 15. A
    // pixel such as 0xFFEF4444 passes: red 0xEF is above 0xC0 and green 0x44 is below 0x60.
    EXPECT_GT((shown >> 16) & 0xFF, 0xC0u) << std::hex << shown;
    EXPECT_LT((shown >> 8) & 0xFF, 0x60u) << std::hex << shown;
    SaveScreen(*dialog, "error-page" + std::to_string(mode));
  }
}

TEST_F(LoginWindowTest, TheLoadingOverlayWalksItsDotsAndLocksTheDialog) {
  auto dialog = Open();
  // Sets the state directly, with no call running, so no reply can end it while the animation is
  // being checked.
  dialog->SetLoadingState(true);
  EXPECT_TRUE(dialog->IsLoading());
  EXPECT_TRUE(Visible(*dialog, L"loading_login"));
  EXPECT_EQ(TextOf(*dialog, L"loading_text"), L"Logging in with email...");
  // The lock reaches beyond the page shown: the anonymous button is disabled too, although its
  // page is hidden.
  for (const wchar_t* name : {L"btn_tab_email", L"btn_tab_account", L"btn_tab_anonymous", L"btn_anonymous_login"}) {
    EXPECT_FALSE(Enabled(*dialog, name)) << narrowText(name);
  }
  Pump();  // the overlay is painted when its invalidation is handled
  SaveScreen(*dialog, "loading-zh_CN");
  Advance(100, 100);  // frame 1: the second dot is the bright one
  // Each dot loses 30 of alpha for every place it lies ahead of the bright one, wrapping after the
  // eighth. In frame 1 dot 2 is bright at 255, dot 3 is one place ahead at 255 - 30 = 225, and dot
  // 1 is seven places ahead at 255 - 7 * 30 = 45.
  EXPECT_EQ(Find(*dialog, L"loading_dot_2")->GetStyle().GetAlpha(), 255);
  EXPECT_EQ(Find(*dialog, L"loading_dot_3")->GetStyle().GetAlpha(), 225);
  EXPECT_EQ(Find(*dialog, L"loading_dot_1")->GetStyle().GetAlpha(), 45);
  EXPECT_EQ(TextOf(*dialog, L"loading_text"), L"Logging in with email");
  // Five more frames of 100 ms lead from frame 1 to frame 6, where dot 7 is bright. The text has
  // its three trailing dots again; it had none in frame 1.
  Advance(500, 100);  // frame 6
  EXPECT_EQ(Find(*dialog, L"loading_dot_7")->GetStyle().GetAlpha(), 255);
  EXPECT_EQ(TextOf(*dialog, L"loading_text"), L"Logging in with email...");

  // The close button does nothing while a login runs; closing the window still ends it.
  Click(*dialog, L"btn_close");
  EXPECT_EQ(dialog->GetResultCode(), kNotEnded);
  SendMessageW(dialog->GetHwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(dialog->GetResultCode(), IDCANCEL);
  EXPECT_FALSE(dialog->GetLoginResult().success);
}

TEST_F(LoginWindowTest, TheCloseButtonEndsAnIdleDialogWithCancel) {
  auto dialog = Open();
  Click(*dialog, L"btn_close");
  EXPECT_EQ(dialog->GetResultCode(), IDCANCEL);
}

TEST_F(LoginWindowTest, ADeclinedAnonymousWarningSendsNothing) {
  auto dialog = Open();
  ApplyLanguage(*dialog, L"en_US");
  Click(*dialog, L"btn_tab_anonymous");
  // Set before the click, because the box is answered while the click is being handled.
  boxAnswer_ = IDNO;
  Click(*dialog, L"btn_anonymous_login");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, L"Warning");
  EXPECT_NE(boxes_[0].text.find(L"Anonymous account data will not be saved"), std::wstring::npos);
  EXPECT_EQ(boxes_[0].type, static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
  EXPECT_FALSE(dialog->IsLoading());
  // The log is the evidence that no request went out: a declined warning must leave no line about
  // sending one.
  EXPECT_EQ(CountLog("Sending signup.ActiveAnonymous"), 0);
}

// What the browser was asked to open: an opener on the PATH that writes down its argument. Run
// as root, the program is started for a desktop user (nobody) unless `forDesktopUser` is false:
// as root a page opens only for one.
class OpenedPages {
 public:
  // Has to be constructed before the click that opens a page, since it changes the environment in
  // which the opener is looked up. The log's path is written into the script, so the opener needs
  // nothing but its argument.
  explicit OpenedPages(const std::string& folder, bool forDesktopUser = true) : log_(folder + "/opened") {
    const std::string opener = folder + "/xdg-open";
    // The temporary stream closes the script at the end of this statement, so the file is complete
    // and no longer open for writing when it is started.
    std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> " << log_ << "\n";
    std::system(("chmod 0755 " + opener).c_str());
    const char* path = std::getenv("PATH");
    // Copied before setenv changes the variable, because the pointer from getenv may not survive
    // that.
    oldPath_ = path ? path : "";
    // The scratch folder goes first, so its opener is found before one installed on the system.
    setenv("PATH", (folder + ":" + oldPath_).c_str(), 1);
    // Clears what a test run started through sudo or pkexec would inherit, so only the lines below
    // decide whether there is a desktop user.
    for (const char* mark : {"SUDO_UID", "PKEXEC_UID"}) unsetenv(mark);
    if (geteuid() == 0 && forDesktopUser) {
      // The desktop user runs the opener from the folder and writes down what it was given.
      constexpr uid_t kDesktop = 65534;
      // Creates the log empty while still root. The opener runs as another user, who may append to
      // a file it owns but could not create one in this folder.
      std::ofstream(log_).flush();
      // mkdtemp makes the folder with mode 0700; the desktop user needs to enter it and to read
      // the script.
      EXPECT_EQ(chmod(folder.c_str(), 0755), 0);
      EXPECT_EQ(chown(log_.c_str(), kDesktop, kDesktop), 0);
      setenv("SUDO_UID", std::to_string(kDesktop).c_str(), 1);
    }
  }
  ~OpenedPages() {
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("SUDO_UID");
  }
  // What was opened, once every opener started so far has ended. Each opening starts its
  // opener before the click returns, so a second opening is in the log by then.
  std::string opened() const {
    // The openers run on their own after the click, so the log is read only once none is left. On
    // a timeout the expectation fails and the log is still returned as far as it got.
    EXPECT_TRUE(pollUntil([this] { return !openerRunning(); }, std::chrono::seconds(30)))
        << "an opener still runs after 30 s";
    std::ifstream in(log_);
    std::stringstream all;
    // A log that is missing or empty gives an empty string, which is how a test sees that nothing
    // was opened.
    all << in.rdbuf();
    return all.str();
  }

 private:
  // Whether a child of this process still runs: the openers are its only children that
  // outlive the call that starts them. One that ended and is not yet reaped is a zombie. (Its
  // command line tells nothing: it is empty for a moment while the opener execs.)
  static bool openerRunning() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string pid = entry.path().filename();
      // Only the directories in /proc with all-digit names are processes.
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream status(entry.path() / "status");
      bool zombie = false;
      // A process can end between the listing and the reading. Its status then gives no lines, the
      // parent stays -1 and the entry matches nothing.
      pid_t parent = -1;
      for (std::string line; std::getline(status, line);) {
        // The state is a letter after the tab, as in "Z (zombie)"; the other states' descriptions
        // hold no capital Z.
        if (line.rfind("State:", 0) == 0) zombie = line.find('Z') != std::string::npos;
        // What follows the five characters of "PPid:" starts with a tab, which stoi skips.
        if (line.rfind("PPid:", 0) == 0) parent = std::stoi(line.substr(5));
      }
      if (parent == getpid() && !zombie) return true;
    }
    return false;
  }

  std::string log_;
  std::string oldPath_;
};

TEST_F(LoginWindowTest, EachLinkOpensItsPageOnce) {
  // Declared before the dialog, so it is destroyed after it and PATH stays changed for as long as
  // the dialog lives.
  OpenedPages pages(folder_);
  auto dialog = Open();
  ApplyLanguage(*dialog, L"en_US");
  Click(*dialog, L"link_privacy");
  // The log grows by one line for each opening and is never emptied, so every expectation repeats
  // the earlier pages. A page opened twice would show as a repeated line.
  EXPECT_EQ(pages.opened(), "https://www.brimsel.test/privacy\n");
  Click(*dialog, L"link_terms");
  EXPECT_EQ(pages.opened(), "https://www.brimsel.test/privacy\nhttps://www.brimsel.test/terms\n");
  Click(*dialog, L"link_forgot_password");
  EXPECT_EQ(pages.opened(),
            "https://www.brimsel.test/privacy\nhttps://www.brimsel.test/terms\nhttps://www.brimsel.test/forgot-password\n");
}

// Root with no desktop user to open a page for: no browser is started (not as root), and a box
// shows the page's address to copy.
TEST_F(LoginWindowTest, WithNoDesktopUserTheBoxShowsThePagesAddress) {
  // For any other user the page opens directly, so the box this test expects would not appear.
  if (geteuid() != 0) GTEST_SKIP() << "as root only: another user's program opens its pages itself";
  // With false no user is named in the environment, while the opener is still first on the PATH.
  // An empty log therefore means it was not started, not that it was not found.
  OpenedPages pages(folder_, false);
  auto dialog = Open();
  ApplyLanguage(*dialog, L"en_US");
  Click(*dialog, L"link_forgot_password");
  EXPECT_EQ(pages.opened(), "");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, L"Open in your browser");
  // The blank line before it sets the address apart from the explanation.
  EXPECT_NE(boxes_[0].text.find(L"\n\nhttps://www.brimsel.test/forgot-password"), std::wstring::npos) << boxes_[0].text.size();
  EXPECT_EQ(boxes_[0].type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
  EXPECT_EQ(CountLog("was not opened in the browser"), 1);
}

// Replies as the networking library delivers them: a message to the dialog's window.
void deliver(CLoginWnd& dialog, AsyncLoginCallback::SuccessHandler handler, const std::string& reply) {
  // SendMessageW returns after the window has handled the message, so the address of the parameter
  // is good for long enough. The string is allocated here and not freed here: its ownership goes
  // with the message.
  SendMessageW(dialog.GetHwnd(), WM_LOGIN_RPC_SUCCESS, reinterpret_cast<WPARAM>(&handler),
               reinterpret_cast<LPARAM>(new std::string(reply)));
}

std::string emailReply(int ret, int frozen = -1) {
  app::VPNEmailLoginResponse r;
  r.set_ret(ret);
  // A negative value leaves the field unset; zero is written like any other number of seconds.
  if (frozen >= 0) r.set_frozen_seconds(frozen);
  return serializeMessage(r);
}

TEST_F(LoginWindowTest, EveryRefusalShowsItsMessageAndLeavesTheDialogOpen) {
  auto dialog = Open();
  ApplyLanguage(*dialog, L"en_US");
  // A copy, not a reference: the check after the loop compares it with the live object, and a
  // reference would compare that object with itself.
  const UserInfo before = AppContext::getInstance().userInfo;
  const struct {
    AsyncLoginCallback::SuccessHandler handler;
    std::string reply;
    const wchar_t* box;    // null: the strip
    const wchar_t* text;
  } cases[] = {
      {&CLoginWnd::OnEmailLoginSuccess, emailReply(-1), L"Error", L"Wrong account or password, please try again"},
      {&CLoginWnd::OnEmailLoginSuccess, emailReply(-2), L"Error", L"Account does not exist, please check your input"},
      {&CLoginWnd::OnEmailLoginSuccess, emailReply(-3, 120), L"Error",
       L"Account has been frozen, please try again later (120\u79d2)"},
      {&CLoginWnd::OnEmailLoginSuccess, emailReply(17), L"Error", L"Login failed, error code: 17"},
      {&CLoginWnd::OnUidLoginSuccess, emailReply(-3), L"Error", L"Login failed, error code: -3"},
      {&CLoginWnd::OnEmailLoginSuccess, "\x0a\xff", nullptr, L"Unable to parse login response"},
      {&CLoginWnd::OnAnonymousLoginSuccess, "\x0a\xff", nullptr, L"Unable to parse anonymous login response"},
      {&CLoginWnd::OnAnonymousLoginSuccess, emailReply(-2), L"Error", L"Anonymous login failed, error code: -2"},
  };
  // The code's meaning depends on the handler: -3 with 120 seconds is a frozen account for the
  // email login, while the account login shows -3 as a plain error code. Replies that cannot be
  // parsed go to the strip, the refusals to a box.
  for (const auto& c : cases) {
    // Each case starts with no recorded box, an emptied error text and the loading state on, so
    // whatever is found after the delivery comes from this reply and not from the case before.
    boxes_.clear();
    dialog->ShowError(std::wstring());
    dialog->SetLoadingState(true);
    deliver(*dialog, c.handler, c.reply);
    EXPECT_FALSE(dialog->IsLoading());
    if (c.box) {
      ASSERT_EQ(boxes_.size(), 1u) << narrowText(c.text);
      EXPECT_EQ(boxes_[0].caption, c.box);
      EXPECT_EQ(boxes_[0].text, c.text);
      // MB_OK is zero, so this is also the type of an error box with just the OK button.
      EXPECT_EQ(boxes_[0].type, static_cast<UINT>(MB_ICONERROR));
    } else {
      EXPECT_TRUE(boxes_.empty());
      EXPECT_TRUE(Visible(*dialog, L"error_container"));
      EXPECT_EQ(TextOf(*dialog, L"text_error"), c.text);
    }
    EXPECT_EQ(dialog->GetResultCode(), kNotEnded);
  }
  // None of the refusals may touch the stored session.
  EXPECT_EQ(AppContext::getInstance().userInfo.token, before.token);

  // A failed call shows its code in the strip.
  AsyncLoginCallback::FailureHandler fail = &CLoginWnd::OnLoginFail;
  dialog->SetLoadingState(true);
  // The handler's address is that of a local, which is fine because the message is sent and not
  // posted. The code travels as a signed value, so -4 arrives as -4.
  SendMessageW(dialog->GetHwnd(), WM_LOGIN_RPC_FAIL, reinterpret_cast<WPARAM>(&fail), static_cast<LPARAM>(-4));
  EXPECT_FALSE(dialog->IsLoading());
  EXPECT_EQ(TextOf(*dialog, L"text_error"), L"Login failed, error code: -4");
}

TEST_F(LoginWindowTest, ASignedInReplyStoresTheUserAndEndsTheDialog) {
  auto dialog = Open();
  UserInfo stored = AppContext::getInstance().userInfo;
  // A password that is already stored makes the replacement visible: the reply brings its own, and
  // that one must be found below.
  stored.password = "kept";
  AppContext::getInstance().setUserInfo(stored);
  app::AnonymousRegistResponse reply;
  reply.set_ret(0);
  reply.mutable_status()->set_uid(900001);
  reply.mutable_status()->set_token("anon-token-900001");
  reply.mutable_status()->set_expire(1900000000);
  reply.mutable_status()->set_int32_4(1);
  reply.set_password("anon-900001");
  // The reply arrives as it would during a call, with the dialog loading.
  dialog->SetLoadingState(true);
  deliver(*dialog, &CLoginWnd::OnAnonymousLoginSuccess, serializeMessage(reply));
  EXPECT_EQ(dialog->GetResultCode(), IDOK);
  const LoginResult& result = dialog->GetLoginResult();
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.uidText, "900001");
  EXPECT_EQ(result.token, "anon-token-900001");
  // The same number as the login mode of the anonymous page.
  EXPECT_EQ(result.loginType, 2);
  const UserInfo& user = AppContext::getInstance().userInfo;
  EXPECT_EQ(user.uid, 900001u);
  EXPECT_EQ(user.token, "anon-token-900001");
  EXPECT_EQ(user.expire, 1900000000);
  EXPECT_EQ(user.password, "anon-900001");
  // SetUp made the scratch folder the program's directory, so the configuration file is looked for
  // there.
  std::ifstream saved(folder_ + "/brimsel.cfg");
  EXPECT_TRUE(saved.good()) << "the configuration file was saved";
  // A reply that comes after the end is not looked at.
  boxes_.clear();
  // The same reply raises an error box on an open dialog, so the empty list shows that it was
  // ignored.
  deliver(*dialog, &CLoginWnd::OnEmailLoginSuccess, emailReply(-1));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(LoginWindowTest, ApplyingALanguageRetranslatesTheActiveDialogThroughItsPostedMessage) {
  auto dialog = Open();
  ApplyLanguage(*dialog, L"en_US");
  // The manager posts to the thread's active window, so without this its message might not reach
  // the dialog.
  SetActiveWindow(dialog->GetHwnd());
  ASSERT_EQ(GetActiveWindow(), dialog->GetHwnd());
  const struct {
    const wchar_t* element;
    const wchar_t* key;
  } texts[] = {{L"btn_tab_email", L"email_login"},        {L"btn_email_login", L"login_button"},
               {L"check_remember_email", L"remember_account"}, {L"link_forgot_password", L"forgot_password"},
               {L"text_login_with_email", L"login_with_email"}, {L"text_login_agreement", L"login_agreement"}};
  // Keeps the English texts in the order of the table; they serve as the state before the switch
  // and as what the German must differ from.
  std::vector<std::wstring> english;
  for (const auto& t : texts) english.push_back(TextOf(*dialog, t.element));

  // Only the manager speaks: the dialog learns of the switch from the message it posts.
  LanguageManager::GetInstance().ApplyLanguage(L"de_DE");
  MSG posted{};
  // PM_NOREMOVE leaves the message in the queue, so the Pump below still delivers it.
  ASSERT_TRUE(PeekMessageW(&posted, dialog->GetHwnd(), UM_SETLANGUAGE, UM_SETLANGUAGE, PM_NOREMOVE));
  // WM_USER + 100, that is 0x400 + 0x64; written as a number, it also pins the value of the
  // constant.
  EXPECT_EQ(posted.message, 0x464u);
  EXPECT_EQ(posted.wParam, 0u);
  EXPECT_EQ(posted.lParam, 0);
  EXPECT_EQ(TextOf(*dialog, L"btn_email_login"), english[1]) << "posted, not sent: nothing changes before it is handled";
  Pump();
  for (size_t i = 0; i < std::size(texts); ++i) {
    // The expected text comes from the manager, so the test holds no German of its own. On its own
    // that would also accept a key left untranslated on both sides, which is why the text must
    // differ from the English as well.
    const std::wstring german = LanguageManager::GetInstance().Translate(texts[i].key, L"dlg_login");
    EXPECT_EQ(TextOf(*dialog, texts[i].element), german) << narrowText(texts[i].element);
    EXPECT_NE(german, english[i]) << narrowText(texts[i].element);
  }
}

// The language selector shows the language in use from the start (a code it does not offer
// selects and applies the first), and a choice in it applies that language.
TEST_F(LoginWindowTest, TheLanguageSelectorShowsTheLanguageInUseAndAppliesAChoice) {
  const struct {
    const wchar_t* stored;
    int index;
    const wchar_t* shown;
    const wchar_t* applied;
  } cases[] = {
      {L"zh_CN", 0, L"简体中文", L"zh_CN"},
      {L"ja_JP", 3, L"日本語", L"ja_JP"},
      {L"xx_YY", 0, L"简体中文", L"zh_CN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrowText(c.stored));
    // Stored before the dialog is built, because the selector takes its starting language from
    // there. From the second case on the manager still has en_US from the choice made in the case
    // before, so the language found after Open was applied by opening the dialog.
    AppContext::getInstance().setLanguage(c.stored);
    auto dialog = Open();
    auto* combo = static_cast<LOOM::SComboBox*>(Find(*dialog, L"combo_language"));
    ASSERT_NE(combo, nullptr);
    // The cast above is unchecked, so the class is verified before any member of the combo box is
    // used.
    ASSERT_TRUE(combo->IsClassName(L"combobox"));
    EXPECT_EQ(combo->GetCurSel(), c.index);
    EXPECT_EQ(std::wstring(combo->GetWindowText()), c.shown);
    EXPECT_EQ(LanguageManager::GetInstance().GetCurrentLanguage(), c.applied);

    // Index 1 is English and differs from the starting index of every case (0, 3 and 0), so this
    // is a real change each time.
    EXPECT_TRUE(combo->SetCurSel(1));
    // The dialog's texts change when the posted language message is handled, so the button can be
    // read only after this.
    Pump();
    EXPECT_EQ(LanguageManager::GetInstance().GetCurrentLanguage(), L"en_US");
    EXPECT_EQ(std::wstring(combo->GetWindowText()), L"English");
    EXPECT_EQ(TextOf(*dialog, L"btn_email_login"), L"Login Now");
  }
}

}  // namespace
