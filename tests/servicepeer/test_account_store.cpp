// The account store: the repository's fixture, refusal of bad fixtures, and
// the answers the sign-in and access logins are built from.
#include <gtest/gtest.h>

#include <stdexcept>

#include "servicepeer/account_store.h"

namespace {

using servicepeer::AccountStore;

std::string fixturePath() { return std::string(HARLUNE_FIXTURE_DIR) + "/accounts.json"; }

// The tests depend on this exact text. The bad-fixture cases splice into it by searching for
// "products": [] (14 characters) and "allot": [] (11 characters), so a change of spacing there
// breaks them. User 7 with password "pw" shows whether earlier content survived, and firstUid 500
// with lifetimeSec 0 fixes the ids and end times of the anonymous accounts.
const char kMinimalFixture[] = R"({
  "users": [{"uid": 7, "email": "a@x.test", "password": "pw", "token": "t7", "expire": 0}],
  "anonymous": {"firstUid": 500, "lifetimeSec": 0},
  "config": {"string_5": "s", "sections": []},
  "products": [],
  "clusterRegions": {"section": "rpc.x.test", "regions": []},
  "allot": []
})";

TEST(AccountStore, TheRepositoryFixtureLoadsWithEveryCaseTheTestsUse) {
  AccountStore store;
  ASSERT_NO_THROW(store.loadFile(fixturePath()));
  EXPECT_EQ(store.loginByEmail("ada@brimsel.test", "Correct-Horse-7").ret, servicepeer::kRetOk);
  EXPECT_EQ(store.loginByEmail("ada@brimsel.test", "nope").ret, servicepeer::kRetWrongPassword);
  EXPECT_EQ(store.loginByEmail("nobody@brimsel.test", "x").ret, servicepeer::kRetNoAccount);
  servicepeer::LoginOutcome frozen = store.loginByEmail("cleo@brimsel.test", "Cleo-Pass-3");
  EXPECT_EQ(frozen.ret, servicepeer::kRetFrozen);
  EXPECT_EQ(frozen.frozenSeconds, 120);
  EXPECT_EQ(store.loginByEmail("dan@brimsel.test", "Dan-Pass-4").ret, 17);
  EXPECT_EQ(store.loginByUid("100005", "Uid-Only-5").account.uid, 100005);
  // The uid comes in as text, so text that names no uid has to end in an ordinary refusal, not an
  // exception or a wrapped number. The twenty nines on the next line are more than 64 bits can
  // hold.
  EXPECT_EQ(store.loginByUid("", "x").ret, servicepeer::kRetNoAccount);
  EXPECT_EQ(store.loginByUid("99999999999999999999", "x").ret, servicepeer::kRetNoAccount);
  EXPECT_EQ(store.configSections().size(), 4u);
  EXPECT_EQ(store.products().size(), 3u);
  EXPECT_EQ(store.regionSection(), "rpc.brimsel.test");
}

TEST(AccountStore, AccessLoginsAreRefusedForUnknownUsersWrongTokensAndExpiredSubscriptions) {
  AccountStore store;
  store.loadFile(fixturePath());
  // A fixed time keeps the expiry answers independent of the day the test runs.
  const int64_t now = 1700000000;
  EXPECT_EQ(store.accessLoginRet(100001, "tok-ada-100001", now), 0);
  EXPECT_EQ(store.accessLoginRet(100001, "tok-other", now), servicepeer::kAccessAccountInvalid);
  EXPECT_EQ(store.accessLoginRet(100001, "", now), servicepeer::kAccessAccountInvalid);
  // Ada's good token under an unknown uid gets the same code as a wrong token, so the answer does
  // not tell which of the two failed.
  EXPECT_EQ(store.accessLoginRet(424242, "tok-ada-100001", now), servicepeer::kAccessAccountInvalid);
  EXPECT_EQ(store.accessLoginRet(100002, "tok-ben-100002", now), servicepeer::kAccessAccountExpired);
  EXPECT_EQ(store.accessLoginRet(100004, "tok-dan-100004", now), servicepeer::kAccessAccountInvalid);
  EXPECT_EQ(store.accessLoginRet(100003, "tok-cleo-100003", now), 0);  // no end
}

TEST(AccountStore, AnonymousAccountsGetFreshIdsAndRefusedDevicesTheirCode) {
  AccountStore store;
  store.loadJson(kMinimalFixture);
  // An account placed just ahead of the id counter: ids start at 500, so the second registration
  // would reach 501 and has to step over it.
  servicepeer::UserAccount taken;
  taken.uid = 501;
  taken.token = "t501";
  store.putUser(taken);
  servicepeer::LoginOutcome first = store.registerAnonymous("d1", 1000);
  servicepeer::LoginOutcome second = store.registerAnonymous("d2", 1000);
  EXPECT_EQ(first.ret, 0);
  EXPECT_EQ(first.account.uid, 500);
  EXPECT_EQ(second.account.uid, 502);  // 501 is taken
  // A lifetime of 0 is stored as expire 0, meaning no end, and not as now + 0 = 1000, which would
  // already have run out.
  EXPECT_EQ(second.account.expire, 0);
  EXPECT_NE(first.account.token, second.account.token);
  EXPECT_EQ(store.loginByUid("502", second.account.password).ret, 0);

  // Loading again into the same store switches it to the repository fixture, which brings the
  // refused devices and a lifetime that turns now = 1000 into 605800.
  store.loadFile(fixturePath());
  EXPECT_EQ(store.registerAnonymous("device-refused", 1000).ret, -1);
  EXPECT_EQ(store.registerAnonymous("device-odd", 1000).ret, 23);
  EXPECT_EQ(store.registerAnonymous("device-new", 1000).account.expire, 1000 + 604800);
}

TEST(AccountStore, BadFixturesAreRefusedWithTheirPlaceAndLeaveTheContent) {
  // Each pair holds a bad fixture and the place and reason its error must contain. The spliced
  // cases give replace() the exact length of the text they cut out. The price 3000000000 lies
  // above 2147483647, the largest signed 32-bit value.
  const std::pair<std::string, std::string> cases[] = {
      {"{ not json", "not valid JSON"},
      {"[]", "$: not an object"},
      {R"({"anonymous": {}})", "$.users: missing"},
      {R"({"users": [{"uid": "7", "password": "", "token": "", "expire": 0}]})", "$.users[0].uid: not an integer"},
      {R"({"users": [{"uid": 7, "password": "", "token": "", "expire": 0},
                     {"uid": 7, "password": "", "token": "", "expire": 0}]})",
       "$.users[1].uid: used twice"},
      {std::string(kMinimalFixture).replace(std::string(kMinimalFixture).find("\"products\": []"), 14,
                                            R"("products": [{"productId": "p", "duration": 1, "price": 3000000000}])"),
       "$.products[0].price: out of the 32-bit range"},
      {std::string(kMinimalFixture).replace(std::string(kMinimalFixture).find("\"allot\": []"), 11,
                                            R"("allot": [{"domain": "d", "clusters": [{"name": "c", "string_4": ""}]}])"),
       "$.allot[0].clusters[0].string_3: missing"},
  };
  for (const auto& c : cases) {
    AccountStore store;
    // Good content goes in first, so that the login after the refusal can show that the failed
    // load changed nothing.
    store.loadJson(kMinimalFixture);
    try {
      store.loadJson(c.first, "case.json");
      ADD_FAILURE() << "accepted: " << c.first;
    } catch (const std::runtime_error& error) {
      std::string text = error.what();
      // rfind with position 0 matches only at the start, so the source name has to lead the
      // message.
      EXPECT_EQ(text.rfind("case.json: ", 0), 0u) << text;
      EXPECT_NE(text.find(c.second), std::string::npos) << text;
    }
    EXPECT_EQ(store.loginByEmail("a@x.test", "pw").ret, 0);
  }
  AccountStore store;
  EXPECT_THROW(store.loadFile("/nonexistent/accounts.json"), std::runtime_error);
}

}  // namespace
