// What each login reply shows the user, for the three ways in.
#include <gtest/gtest.h>

#include <string>

#include "app/login_replies.h"
#include "message_bytes.h"
#include "signup.pb.h"

namespace {

// Translations that show their key, so the test sees which text was chosen.
std::wstring keyed(const wchar_t* key) {
  // The two failure texts carry a %d, so the code replaces it instead of being added at the end,
  // and the "!" shows that the text after it survives: 17 gives "failed 17!". Any other key comes
  // back in angle brackets, which also shows that no code was added to it.
  const std::wstring k = key;
  if (k == L"error_login_failed_code") return L"failed %d!";
  if (k == L"error_anonymous_failed_code") return L"anon %d!";
  return L"<" + k + L">";
}

// Fills in the required uid and expire, without which the whole reply would not parse.
app::UserVPNStatusPB status(int64_t uid, const char* token, int64_t expire) {
  app::UserVPNStatusPB s;
  s.set_uid(uid);
  s.set_token(token);
  s.set_expire(expire);
  s.set_int32_4(1);
  return s;
}

// A negative frozen leaves the field out of the message, while 0 writes it. Absent and zero are
// thus separate inputs, though both must show the frozen text without seconds.
std::string emailReply(int ret, bool withStatus, int frozen = -1) {
  app::VPNEmailLoginResponse r;
  r.set_ret(ret);
  // The expiry is above 2147483647, so a value squeezed into a signed 32-bit integer on the way
  // would not come back equal.
  if (withStatus) *r.mutable_status() = status(100001, "tok-ada", 4102444800);
  if (frozen >= 0) r.set_frozen_seconds(frozen);
  return serializeMessage(r);
}

std::string accountReply(int ret, bool withStatus) {
  app::VPNLoginByUidResponse r;
  r.set_ret(ret);
  if (withStatus) *r.mutable_status() = status(100005, "tok-uid", 0);
  return serializeMessage(r);
}

std::string anonymousReply(int ret, bool withStatus) {
  app::AnonymousRegistResponse r;
  r.set_ret(ret);
  if (withStatus) *r.mutable_status() = status(900001, "anon-token", 1700000000);
  // The password is sent even without a status, so the refused cases also show that a password
  // alone signs nobody in.
  r.set_password("anon-900001");
  return serializeMessage(r);
}

// In the table below, Box goes with a reply that could be read but did not sign the user in, and
// Strip with one that could not be parsed.
struct Case {
  LoginKind kind;
  std::string reply;
  LoginReplyOutcome::Display display;
  std::wstring text;
};

TEST(LoginReplies, RefusalsAndBrokenReplies) {
  // The same code may read differently for each way in: -3 is a frozen account by e-mail but a
  // plain error code for the other two, and -2 has its own text except for anonymous. A ret of 0
  // without a status is still a failure and shows the code 0.
  const Case cases[] = {
      {LoginKind::Email, emailReply(-1, false), LoginReplyOutcome::Box, L"<error_wrong_password>"},
      {LoginKind::Email, emailReply(-2, false), LoginReplyOutcome::Box, L"<error_account_not_exist>"},
      {LoginKind::Email, emailReply(-3, false, 120), LoginReplyOutcome::Box, L"<error_account_frozen> (120\u79d2)"},
      {LoginKind::Email, emailReply(-3, false, 0), LoginReplyOutcome::Box, L"<error_account_frozen>"},
      {LoginKind::Email, emailReply(-3, false), LoginReplyOutcome::Box, L"<error_account_frozen>"},
      {LoginKind::Email, emailReply(17, false), LoginReplyOutcome::Box, L"failed 17!"},
      {LoginKind::Email, emailReply(0, false), LoginReplyOutcome::Box, L"failed 0!"},
      {LoginKind::Email, "\xff\xff\xff", LoginReplyOutcome::Strip, L"<error_response_parse>"},
      {LoginKind::Email, "", LoginReplyOutcome::Strip, L"<error_response_parse>"},  // ret is required
      {LoginKind::Account, accountReply(-1, false), LoginReplyOutcome::Box, L"<error_wrong_password>"},
      {LoginKind::Account, accountReply(-2, false), LoginReplyOutcome::Box, L"<error_account_not_exist>"},
      {LoginKind::Account, accountReply(-3, false), LoginReplyOutcome::Box, L"failed -3!"},
      {LoginKind::Account, accountReply(0, false), LoginReplyOutcome::Box, L"failed 0!"},
      {LoginKind::Account, "garbage", LoginReplyOutcome::Strip, L"<error_response_parse>"},
      {LoginKind::Anonymous, anonymousReply(-1, false), LoginReplyOutcome::Box, L"<error_wrong_password>"},
      {LoginKind::Anonymous, anonymousReply(-2, false), LoginReplyOutcome::Box, L"anon -2!"},
      {LoginKind::Anonymous, anonymousReply(-3, false), LoginReplyOutcome::Box, L"anon -3!"},
      {LoginKind::Anonymous, anonymousReply(23, false), LoginReplyOutcome::Box, L"anon 23!"},
      {LoginKind::Anonymous, anonymousReply(0, false), LoginReplyOutcome::Box, L"anon 0!"},
      {LoginKind::Anonymous, "\x08", LoginReplyOutcome::Strip, L"<error_anonymous_parse>"},
  };
  for (const Case& c : cases) {
    const LoginReplyOutcome outcome = interpretLoginReply(c.kind, c.reply, keyed);
    EXPECT_EQ(outcome.display, c.display) << static_cast<int>(c.kind) << " " << c.reply.size();
    EXPECT_EQ(outcome.text, c.text);
  }
}

// With ret 0 and a status present, this would be a sign-in but for the missing fields. It must end
// as an unreadable reply, not as a user with uid 0.
TEST(LoginReplies, StatusWithAMissingRequiredFieldDoesNotParse) {
  app::VPNEmailLoginResponse r;
  r.set_ret(0);
  r.mutable_status()->set_token("tok");  // uid and expire missing
  EXPECT_EQ(interpretLoginReply(LoginKind::Email, serializeMessage(r), keyed).display, LoginReplyOutcome::Strip);
}

TEST(LoginReplies, SignedInCarriesTheStatus) {
  LoginReplyOutcome email = interpretLoginReply(LoginKind::Email, emailReply(0, true), keyed);
  ASSERT_EQ(email.display, LoginReplyOutcome::SignedIn);
  EXPECT_EQ(email.uid, 100001u);
  EXPECT_EQ(email.token, "tok-ada");
  EXPECT_EQ(email.expire, 4102444800);
  // Only the anonymous reply brings a password, and the flag tells its presence apart from an
  // empty string.
  EXPECT_FALSE(email.hasPassword);

  LoginReplyOutcome anonymous = interpretLoginReply(LoginKind::Anonymous, anonymousReply(0, true), keyed);
  ASSERT_EQ(anonymous.display, LoginReplyOutcome::SignedIn);
  EXPECT_EQ(anonymous.uid, 900001u);
  EXPECT_TRUE(anonymous.hasPassword);
  EXPECT_EQ(anonymous.password, "anon-900001");
}

// Only the first %d is replaced; a second one and other format marks stay as they are, so a faulty
// translation cannot ask for arguments that do not exist. A text without %d gets the code after a
// space, which keeps the number visible even when the key itself comes back untranslated.
TEST(LoginReplies, CodesGoIntoTheTranslationOnlyWhereItSaysSo) {
  EXPECT_EQ(formatWithCode(L"Login failed, error code: %d", -4), L"Login failed, error code: -4");
  EXPECT_EQ(formatWithCode(L"%d: %s %n %d", 7), L"7: %s %n %d");  // nothing else is interpreted
  EXPECT_EQ(formatWithCode(L"error_login_failed_code", -1), L"error_login_failed_code -1");
  // A call that failed without a reply uses the error_login_failed_code text, the key for which
  // keyed() returns "failed %d!".
  EXPECT_EQ(loginCallFailureText(-4, keyed), L"failed -4!");
}

}  // namespace
