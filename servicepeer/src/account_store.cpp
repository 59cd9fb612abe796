/*
 * Holds accounts and the other fixture data in memory and answers logins and queries from them.
 * Everything sits in content_ under mutex_: byEmail, byUid and checkLogin expect the lock to be
 * held already and must not take it again, since the mutex is not recursive. Inside the lock,
 * lookups work with pointers into content_.users; callers receive copies, which stay valid when
 * the store changes.
 */
#include "servicepeer/account_store.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "account_fixture.h"

namespace servicepeer {

namespace {

// An account id as typed: decimal digits only, within the 64-bit range.
bool parseAccountId(const std::string& text, int64_t& out) {
  // Eighteen digits reach at most 999999999999999999, below the int64_t maximum of about 9.22e18,
  // so the loop cannot overflow. Leading zeros pass: 007 gives 7.
  if (text.empty() || text.size() > 18) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

}  // namespace

void AccountStore::loadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(path + ": cannot be opened");
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) throw std::runtime_error(path + ": cannot be read");
  loadJson(text.str(), path);
}

void AccountStore::loadJson(const std::string& text, const std::string& origin) {
  // Parsing before taking the lock keeps logins from waiting, and a fixture that throws leaves the
  // former content in place. Success replaces everything, including accounts added at run time.
  Content content = parseAccountFixture(text, origin);
  std::lock_guard<std::mutex> lock(mutex_);
  content_ = std::move(content);
}

const UserAccount* AccountStore::byEmail(const std::string& email) const {
  // Accounts without an email hold an empty string, so an empty query would match the first of
  // them.
  if (email.empty()) return nullptr;
  for (const UserAccount& user : content_.users) {
    if (user.email == email) return &user;
  }
  return nullptr;
}

// The pointer lasts only until users changes, as a push_back may move the elements.
const UserAccount* AccountStore::byUid(int64_t uid) const {
  for (const UserAccount& user : content_.users) {
    if (user.uid == uid) return &user;
  }
  return nullptr;
}

// The order decides the answer: with refuseCode 5 and frozenSeconds 60 the result is 5, even for a
// wrong password. Expiry is not judged here but in accessLoginRet.
LoginOutcome AccountStore::checkLogin(const UserAccount* user, const std::string& password) const {
  LoginOutcome outcome;
  if (user == nullptr) {
    outcome.ret = kRetNoAccount;
  } else if (user->refuseCode != 0) {
    outcome.ret = user->refuseCode;
  } else if (user->frozenSeconds > 0) {
    outcome.ret = kRetFrozen;
    outcome.frozenSeconds = user->frozenSeconds;
  } else if (user->password != password) {
    outcome.ret = kRetWrongPassword;
  } else {
    outcome.account = *user;
  }
  return outcome;
}

LoginOutcome AccountStore::loginByEmail(const std::string& email, const std::string& password) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return checkLogin(byEmail(email), password);
}

LoginOutcome AccountStore::loginByUid(const std::string& uidText, const std::string& password) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t uid = 0;
  return checkLogin(parseAccountId(uidText, uid) ? byUid(uid) : nullptr, password);
}

LoginOutcome AccountStore::registerAnonymous(const std::string& deviceId, int64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  LoginOutcome outcome;
  auto refused = content_.anonymous.refusedDevices.find(deviceId);
  if (refused != content_.anonymous.refusedDevices.end()) {
    outcome.ret = refused->second;
    return outcome;
  }
  UserAccount user;
  // With nextUid 100 and ids 100 and 101 taken, this settles on 102 and leaves nextUid at 103.
  // Search and push_back share one lock, so concurrent calls cannot get the same id.
  do {
    user.uid = content_.anonymous.nextUid++;
  } while (byUid(user.uid) != nullptr);
  user.password = "anon-" + std::to_string(user.uid);
  user.token = "anon-token-" + std::to_string(user.uid);
  // 0 means no expiry to accessLoginRet; a lifetime of 3600 at now 1000 gives 4600.
  user.expire = content_.anonymous.lifetimeSec > 0 ? now + content_.anonymous.lifetimeSec : 0;
  content_.users.push_back(user);
  outcome.account = user;
  return outcome;
}

std::optional<UserAccount> AccountStore::findUser(int64_t uid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const UserAccount* user = byUid(uid);
  if (user == nullptr) return std::nullopt;
  return *user;
}

int32_t AccountStore::accessLoginRet(int64_t uid, const std::string& token, int64_t now) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const UserAccount* user = byUid(uid);
  if (user == nullptr || token.empty() || user->token != token || user->refuseCode != 0) {
    return kAccessAccountInvalid;
  }
  // Still accepted at the very second of expiry: with expire 1000, now 1000 passes and 1001 is
  // refused.
  if (user->expire > 0 && user->expire < now) return kAccessAccountExpired;
  return kRetOk;
}

std::vector<ConfigSection> AccountStore::configSections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return content_.config;
}

std::string AccountStore::configStamp() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return content_.configStamp;
}

std::vector<ProductEntry> AccountStore::products() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return content_.products;
}

bool AccountStore::regions(const std::string& section, std::vector<RegionEntry>& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (section != content_.regionSection) return false;
  out = content_.regions;
  return true;
}

std::string AccountStore::regionSection() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return content_.regionSection;
}

std::vector<AllotEntry> AccountStore::allot(const std::vector<std::string>& domains) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<AllotEntry> out;
  // Results follow the order of the requested domains; one asked for twice appears twice, an
  // unknown one adds nothing.
  for (const std::string& domain : domains) {
    for (const AllotEntry& entry : content_.allot) {
      if (entry.domain == domain) out.push_back(entry);
    }
  }
  return out;
}

void AccountStore::setAllot(std::vector<AllotEntry> entries) {
  std::lock_guard<std::mutex> lock(mutex_);
  content_.allot = std::move(entries);
}

// Both change under one lock, so regions cannot match the new name and return the old list.
void AccountStore::setRegions(const std::string& section, std::vector<RegionEntry> regions) {
  std::lock_guard<std::mutex> lock(mutex_);
  content_.regionSection = section;
  content_.regions = std::move(regions);
}

void AccountStore::putUser(const UserAccount& user) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (UserAccount& existing : content_.users) {
    if (existing.uid == user.uid) {
      existing = user;
      return;
    }
  }
  content_.users.push_back(user);
}

std::vector<UserAccount> AccountStore::users() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return content_.users;
}

}  // namespace servicepeer
