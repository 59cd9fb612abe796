// Signing in by e-mail and account id through the login window's fields against the service
// peer: the user stored, the name remembered, and every refusal's message.
#include <gtest/gtest.h>

#include "app/login_credentials.h"
#include "login_service_fixture.h"

namespace {

// Two dialogs run one after the other: the first signs in and stores the name and password, the
// second must find them again.
TEST_F(LoginServiceTest, EmailSignInStoresTheUserAndRemembersTheName) {
  auto dialog = OpenInEnglish();
  Click(*dialog, L"check_remember_email");
  SignIn(*dialog, L"btn_tab_email", L"edit_email", L"edit_email_password", L"ada@brimsel.test", L"Correct-Horse-7",
         L"btn_email_login");
  // The error strip's text goes into the failure message, since a login that did not end may have
  // left its reason there.
  ASSERT_EQ(dialog->GetResultCode(), IDOK) << narrowText(TextOf(*dialog, L"text_error"));
  EXPECT_TRUE(dialog->GetLoginResult().success);
  EXPECT_EQ(dialog->GetLoginResult().uidText, "100001");
  EXPECT_EQ(dialog->GetLoginResult().loginType, 0);
  EXPECT_EQ(AppContext::getInstance().userInfo.uid, 100001u);
  EXPECT_EQ(AppContext::getInstance().userInfo.token, "tok-ada-100001");
  EXPECT_TRUE(boxes_.empty());
  // The password left its field when the login ended; the store keeps the remembered one.
  EXPECT_EQ(TextOf(*dialog, L"edit_email_password"), L"");
  // The first dialog is destroyed before the next one opens, so the fields can be filled only from
  // what was stored.
  dialog.reset();

  // The next start fills the page in.
  auto next = OpenInEnglish();
  EXPECT_EQ(TextOf(*next, L"edit_email"), L"ada@brimsel.test");
  EXPECT_EQ(TextOf(*next, L"edit_email_password"), L"Correct-Horse-7");
  EXPECT_TRUE(Find(*next, L"check_remember_email")->IsChecked());
  // The button must be usable straight away, although nobody has typed into the filled fields.
  EXPECT_TRUE(Enabled(*next, L"btn_email_login"));
  SaveScreen(*next, "remembered-en_US");
}

TEST_F(LoginServiceTest, AccountIdSignIn) {
  auto dialog = OpenInEnglish();
  SignIn(*dialog, L"btn_tab_account", L"edit_account_id", L"edit_account_password", L"100005", L"Uid-Only-5",
         L"btn_account_login");
  ASSERT_EQ(dialog->GetResultCode(), IDOK) << narrowText(TextOf(*dialog, L"text_error"));
  EXPECT_EQ(dialog->GetLoginResult().loginType, 1);
  EXPECT_EQ(AppContext::getInstance().userInfo.uid, 100005u);
  EXPECT_EQ(AppContext::getInstance().userInfo.token, "tok-uid-100005");
  EXPECT_EQ(TextOf(*dialog, L"edit_account_password"), L"");
  // Not remembered: the box was not checked.
  EXPECT_FALSE(readLoginCredential(kAccountCredentialTarget, nullptr, nullptr));
}

// All refusals happen in one dialog, so each must leave it open and ready for the next attempt.
TEST_F(LoginServiceTest, TheServicesRefusalsShowTheirMessages) {
  auto dialog = OpenInEnglish();
  // The remember box is checked on purpose: otherwise the last check, that nothing was stored,
  // would hold even if refused passwords were saved.
  Click(*dialog, L"check_remember_email");
  // A frozen account is named as such, with its 120 seconds, only on the e-mail page; by account
  // id the same refusal shows the bare code -3.
  const struct {
    const wchar_t* tab;
    const wchar_t* user;
    const wchar_t* password;
    const wchar_t* message;
  } cases[] = {
      {L"btn_tab_email", L"ada@brimsel.test", L"Wrong-Horse-7", L"Wrong account or password, please try again"},
      {L"btn_tab_email", L"nobody@brimsel.test", L"whatever-1", L"Account does not exist, please check your input"},
      {L"btn_tab_email", L"cleo@brimsel.test", L"Cleo-Pass-3",
       L"Account has been frozen, please try again later (120\u79d2)"},
      {L"btn_tab_email", L"dan@brimsel.test", L"Dan-Pass-4", L"Login failed, error code: 17"},
      {L"btn_tab_account", L"100003", L"Cleo-Pass-3", L"Login failed, error code: -3"},
      {L"btn_tab_account", L"999999", L"Cleo-Pass-3", L"Account does not exist, please check your input"},
  };
  for (const auto& c : cases) {
    // Emptied before each attempt, so that the count of one below belongs to this attempt alone.
    boxes_.clear();
    // Compares the characters, because equal string literals need not share one address.
    const bool email = wcscmp(c.tab, L"btn_tab_email") == 0;
    SignIn(*dialog, c.tab, email ? L"edit_email" : L"edit_account_id",
           email ? L"edit_email_password" : L"edit_account_password", c.user, c.password,
           email ? L"btn_email_login" : L"btn_account_login");
    // Has to stop the test on failure, as the first box is read next. The strip's text is printed
    // too, because an unreadable reply is reported there and not in a box.
    ASSERT_EQ(boxes_.size(), 1u) << narrowText(c.message) << " / strip: " << narrowText(TextOf(*dialog, L"text_error"));
    EXPECT_EQ(boxes_[0].text, c.message);
    EXPECT_EQ(boxes_[0].caption, L"Error");
    EXPECT_EQ(dialog->GetResultCode(), LOOM::SHostDialog::kNotEnded);
    EXPECT_TRUE(Enabled(*dialog, email ? L"btn_email_login" : L"btn_account_login"));
  }
  // No refusal may leave a user behind, so the uid is still 0 after all the attempts.
  EXPECT_EQ(AppContext::getInstance().userInfo.uid, 0u);
  // A refused password is not remembered.
  EXPECT_FALSE(readLoginCredential(kEmailCredentialTarget, nullptr, nullptr));
}

}  // namespace
