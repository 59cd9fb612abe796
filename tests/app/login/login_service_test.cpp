// The login window against the service peer in its namespace: the anonymous sign-in, a
// silent service, and a window closed while its call runs.
#include <gtest/gtest.h>

#include "login_service_fixture.h"

namespace {

TEST_F(LoginServiceTest, AnonymousSignInAfterTheWarning) {
  auto dialog = OpenInEnglish();
  Click(*dialog, L"btn_tab_anonymous");
  boxAnswer_ = IDYES;
  Click(*dialog, L"btn_anonymous_login");
  ASSERT_EQ(boxes_.size(), 1u);
  ASSERT_TRUE(PumpUntil([&] { return dialog->GetResultCode() != LOOM::SHostDialog::kNotEnded || boxes_.size() > 1; }));
  ASSERT_EQ(dialog->GetResultCode(), IDOK);
  EXPECT_EQ(dialog->GetLoginResult().loginType, 2);
  const UserInfo& user = AppContext::getInstance().userInfo;
  EXPECT_GE(user.uid, 900001u);
  EXPECT_EQ(user.password, "anon-" + std::to_string(user.uid));
  EXPECT_GT(user.expire, 0);
}

TEST_F(LoginServiceTest, ASilentServiceShowsTheFailureCodeInTheStrip) {
  SilenceTheService();
  auto dialog = OpenInEnglish();
  Click(*dialog, L"btn_tab_anonymous");
  boxAnswer_ = IDYES;
  Click(*dialog, L"btn_anonymous_login");
  ASSERT_TRUE(PumpUntil([&] { return !dialog->IsLoading(); }, 60000)) << "no outcome";
  ASSERT_EQ(boxes_.size(), 1u) << "only the warning";
  EXPECT_TRUE(Visible(*dialog, L"error_container"));
  const std::wstring strip = TextOf(*dialog, L"text_error");
  EXPECT_EQ(strip.rfind(L"Login failed, error code: -", 0), 0u) << narrowText(strip);
  SaveScreen(*dialog, "timeout-en_US");
  EXPECT_EQ(AppContext::getInstance().userInfo.uid, 0u);
  EXPECT_EQ(dialog->GetResultCode(), LOOM::SHostDialog::kNotEnded);
}

TEST_F(LoginServiceTest, AWindowClosedDuringItsCallHearsNothingMore) {
  auto dialog = OpenInEnglish();
  Click(*dialog, L"btn_tab_anonymous");
  boxAnswer_ = IDYES;
  // The call goes out and the window closes before this thread looks at its messages again,
  // so the answer can only come after the end.
  dialog->OnAnonymousLogin();
  ASSERT_TRUE(dialog->IsLoading());
  SendMessageW(dialog->GetHwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(dialog->GetResultCode(), IDCANCEL);
  dialog.reset();
  ASSERT_TRUE(PumpUntil([&] { return CountLog("dropped") > 0; }, 30000));
  EXPECT_EQ(AppContext::getInstance().userInfo.uid, 0u);
  EXPECT_EQ(boxes_.size(), 1u) << "nothing but the warning was shown";
}

}  // namespace
