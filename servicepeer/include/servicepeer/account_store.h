// The service's accounts and catalogue for the peer's RPC methods: users by
// e-mail and by account id, anonymous registration, configuration sections,
// products, cluster regions and allocation answers. Loaded from a JSON
// fixture; thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kivnet/access_login_codes.h"

namespace servicepeer {

// Result codes of the sign-in replies.
constexpr int32_t kRetOk = 0;
constexpr int32_t kRetWrongPassword = -1;
constexpr int32_t kRetNoAccount = -2;
constexpr int32_t kRetFrozen = -3;
// Result codes of the tunnel access login, as the client names them.
constexpr int32_t kAccessAccountInvalid = kiv::kAccessLoginInvalidAccount;
constexpr int32_t kAccessAccountExpired = kiv::kAccessLoginAccountExpired;

struct UserAccount {
  int64_t uid = 0;
  std::string email;  // empty: the account signs in by id only
  std::string password;
  std::string token;
  int64_t expire = 0;  // end of the subscription, seconds since 1970; 0: none
  int32_t int32_4 = 0;
  int32_t frozenSeconds = 0;  // above 0: sign-ins are refused as frozen
  int32_t refuseCode = 0;     // not 0: sign-ins are refused with this code
};

struct LoginOutcome {
  int32_t ret = kRetOk;
  UserAccount account;  // valid when ret is 0
  int32_t frozenSeconds = 0;
};

struct ServerAddress {
  std::string ip;
  std::optional<int32_t> tcpport, udpport, udpportstart, udpportend;
};

struct ClusterEntry {
  std::string name;
  std::string string3, string4;
  std::vector<ServerAddress> addresses;
  std::optional<bool> freeuse;
  std::optional<int32_t> clusterid;
  std::optional<std::string> showname;
  std::optional<int32_t> tunsockport, socks5port;
  std::optional<std::string> domain;
};

struct RegionEntry {
  std::string region;
  std::vector<ClusterEntry> clusters;
};

struct AllotEntry {
  std::string domain;
  std::vector<ClusterEntry> clusters;
};

struct ConfigSection {
  std::string section;
  int32_t version = 0;
  std::string content;
};

struct ProductEntry {
  std::string productId;
  int64_t duration = 0;
  int32_t price = 0;  // cents
  std::optional<std::string> productName;
  std::optional<int32_t> durationType;
};

struct AnonymousPolicy {
  int64_t nextUid = 900000;
  int64_t lifetimeSec = 0;  // 0: anonymous accounts do not expire
  std::map<std::string, int32_t> refusedDevices;  // device id -> ret
};

class AccountStore {
 public:
  AccountStore() = default;
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  // Replace the whole content. Throw std::runtime_error naming the file (or
  // "fixture") and the offending member for JSON that does not parse or
  // lacks what a reply needs; the content is unchanged then.
  void loadFile(const std::string& path);
  void loadJson(const std::string& text, const std::string& origin = "fixture");

  LoginOutcome loginByEmail(const std::string& email, const std::string& password) const;
  // `uidText` is the account id as the user typed it.
  LoginOutcome loginByUid(const std::string& uidText, const std::string& password) const;
  // A new account, or the ret the device is refused with.
  LoginOutcome registerAnonymous(const std::string& deviceId, int64_t now);
  std::optional<UserAccount> findUser(int64_t uid) const;
  // The tunnel access login's ret for this user at `now`.
  int32_t accessLoginRet(int64_t uid, const std::string& token, int64_t now) const;

  std::vector<ConfigSection> configSections() const;
  std::string configStamp() const;
  std::vector<ProductEntry> products() const;
  // False for a section the store has no regions for.
  bool regions(const std::string& section, std::vector<RegionEntry>& out) const;
  std::string regionSection() const;
  // The entries of the requested domains, in request order.
  std::vector<AllotEntry> allot(const std::vector<std::string>& domains) const;

  // Changes for tests that need answers the file cannot know (ports).
  void setAllot(std::vector<AllotEntry> entries);
  void setRegions(const std::string& section, std::vector<RegionEntry> regions);
  void putUser(const UserAccount& user);
  std::vector<UserAccount> users() const;

  struct Content {
    std::vector<UserAccount> users;
    AnonymousPolicy anonymous;
    std::vector<ConfigSection> config;
    std::string configStamp;
    std::vector<ProductEntry> products;
    std::string regionSection;
    std::vector<RegionEntry> regions;
    std::vector<AllotEntry> allot;
  };

 private:
  const UserAccount* byEmail(const std::string& email) const;
  const UserAccount* byUid(int64_t uid) const;
  LoginOutcome checkLogin(const UserAccount* user, const std::string& password) const;

  mutable std::mutex mutex_;
  Content content_;
};

}  // namespace servicepeer
