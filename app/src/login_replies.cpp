/*
 * Turns the bytes of a login reply into what the dialog shows or keeps. interpretLoginReply parses
 * the message type that belongs to the login kind, then takes one of three ways out: a strip for
 * unreadable bytes, a box with the refusal text, or the signed-in data. Texts come through the
 * translate callback, so nothing here touches a window.
 */
#include "app/login_replies.h"

#include "signup.pb.h"

namespace {

constexpr int32_t kRetWrongPassword = -1;
constexpr int32_t kRetNoAccount = -2;
constexpr int32_t kRetFrozen = -3;

LoginReplyOutcome boxWith(int32_t ret, std::wstring text) {
  LoginReplyOutcome outcome;
  outcome.display = LoginReplyOutcome::Box;
  outcome.ret = ret;
  outcome.text = std::move(text);
  return outcome;
}

// The order decides the text: a wrong password reads the same for each kind, anonymous logins
// otherwise get only the numbered text, and the frozen text is for email, so an account login with
// -3 shows the general message with its code.
std::wstring refusalText(LoginKind kind, int32_t ret, int32_t frozenSeconds, const LoginTranslate& translate) {
  if (ret == kRetWrongPassword) return translate(L"error_wrong_password");
  if (kind == LoginKind::Anonymous) return formatWithCode(translate(L"error_anonymous_failed_code"), ret);
  if (ret == kRetNoAccount) return translate(L"error_account_not_exist");
  if (ret == kRetFrozen && kind == LoginKind::Email) {
    std::wstring text = translate(L"error_account_frozen");
    if (frozenSeconds > 0) text += L" (" + std::to_wstring(frozenSeconds) + L"\u79d2)";
    return text;
  }
  return formatWithCode(translate(L"error_login_failed_code"), ret);
}

template <class Reply>
bool parseReply(const std::string& bytes, Reply& reply) {
  return reply.ParseFromString(bytes);
}

void takeStatus(LoginReplyOutcome& outcome, const app::UserVPNStatusPB& status) {
  outcome.display = LoginReplyOutcome::SignedIn;
  outcome.uid = static_cast<uint64_t>(status.uid());
  outcome.token = status.token();
  outcome.expire = status.expire();
}

}  // namespace

// With -7, L"Failed (%d)" gives L"Failed (-7)", L"Failed" gives L"Failed -7" and an empty format
// gives L"-7"; only the first %d is replaced.
std::wstring formatWithCode(const std::wstring& format, int code) {
  const std::wstring number = std::to_wstring(code);
  const size_t at = format.find(L"%d");
  if (at == std::wstring::npos) return format.empty() ? number : format + L" " + number;
  return format.substr(0, at) + number + format.substr(at + 2);
}

std::wstring loginCallFailureText(int code, const LoginTranslate& translate) {
  return formatWithCode(translate(L"error_login_failed_code"), code);
}

LoginReplyOutcome interpretLoginReply(LoginKind kind, const std::string& reply, const LoginTranslate& translate) {
  LoginReplyOutcome outcome;
  const wchar_t* parseKey = kind == LoginKind::Anonymous ? L"error_anonymous_parse" : L"error_response_parse";
  int32_t ret = 0;
  int32_t frozenSeconds = 0;
  // Points into one of the three messages below, so they are declared outside the switch and must
  // outlive takeStatus.
  const app::UserVPNStatusPB* status = nullptr;
  app::VPNEmailLoginResponse email;
  app::VPNLoginByUidResponse account;
  app::AnonymousRegistResponse anonymous;
  bool parsed = false;
  switch (kind) {
    case LoginKind::Email:
      parsed = parseReply(reply, email);
      ret = email.ret();
      if (email.has_frozen_seconds()) frozenSeconds = email.frozen_seconds();
      if (email.has_status()) status = &email.status();
      break;
    case LoginKind::Account:
      parsed = parseReply(reply, account);
      ret = account.ret();
      if (account.has_status()) status = &account.status();
      break;
    case LoginKind::Anonymous:
      parsed = parseReply(reply, anonymous);
      ret = anonymous.ret();
      if (anonymous.has_status()) status = &anonymous.status();
      break;
  }
  if (!parsed) {
    outcome.display = LoginReplyOutcome::Strip;
    outcome.text = translate(parseKey);
    return outcome;
  }
  // Success needs both ret 0 and a status; ret 0 without one ends as a refusal showing code 0.
  if (ret != 0 || status == nullptr) return boxWith(ret, refusalText(kind, ret, frozenSeconds, translate));
  takeStatus(outcome, *status);
  if (kind == LoginKind::Anonymous) {
    outcome.hasPassword = true;
    outcome.password = anonymous.password();
  }
  return outcome;
}
