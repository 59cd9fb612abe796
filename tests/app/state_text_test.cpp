// The parts of the state that are text rules: configuration sections, country names and
// cluster display names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_context.h"
#include "app/country_names.h"
#include "app_state_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

TEST(ConfigSections, UpdateAndVpnSectionsTakeTheirKeysAndTheLastValue) {
  UpdateConfig update;
  update.configVersion = 9;
  // The second minVersion replaces the first, and MinVersion does not, because keys match by exact
  // case. The line without an equals sign and the one with an empty key leave the checked fields
  // alone.
  update.parse("minVersion=300\r\nmaxVersion=301\nupdateInfo=a=b=c\nminVersion=302\nno equals sign\n=orphan\n"
               "MinVersion=999\ndownloadUrl=");
  EXPECT_EQ(update.minVersion, "302");
  EXPECT_EQ(update.maxVersion, "301");
  EXPECT_EQ(update.updateInfo, "a=b=c") << "everything after the first '='";
  EXPECT_EQ(update.downloadUrl, "");
  EXPECT_EQ(update.configVersion, 9) << "not touched";

  // Needs its own object: above, the later minVersion=302 overwrites the value that ended in a
  // carriage return.
  UpdateConfig crlf;
  crlf.parse("minVersion=300\r\n");
  EXPECT_EQ(crlf.minVersion, "300\r") << "lines end at LF only";

  VpnConfig vpn;
  vpn.parse("win_tip_text=Free\nwin_tip_url=https://t\nwinfree_flow_text=f\nwinfree_flow_text_url=u\n"
            "winpay_url=https://p?a=1\nminVersion=1\n");
  EXPECT_EQ(vpn.win_tip_text, "Free");
  EXPECT_EQ(vpn.win_tip_url, "https://t");
  EXPECT_EQ(vpn.winfree_flow_text, "f");
  EXPECT_EQ(vpn.winfree_flow_text_url, "u");
  EXPECT_EQ(vpn.winpay_url, "https://p?a=1");
}

// The opposite rule to the sections above: a key already in the map keeps its value, whether an
// earlier line or the code before parse put it there. A line without an equals sign adds nothing.
// ElementsAre also checks the order, so the empty key comes first.
TEST(ConfigSections, ClusterNamesKeepTheFirstValueAndTakeAnEmptyKey) {
  ClusterNameConfig names;
  names.clusterNameMap["held.zh"] = "old";
  names.parse("de.fra.zh=Frankfurt\nde.fra.zh=Second\nheld.zh=new\n=orphan\nplain line\n");
  EXPECT_THAT(names.clusterNameMap,
              ElementsAre(Pair("", "orphan"), Pair("de.fra.zh", "Frankfurt"), Pair("held.zh", "old")));
}

// A code outside the table comes back unchanged as its own name and has flag index -1. Upper case
// counts as unknown.
TEST(CountryNames, TableAndUnknownCodes) {
  EXPECT_EQ(countryNameZh("us"), "美国");
  EXPECT_EQ(countryNameZh("au"), "澳大利亚");
  EXPECT_EQ(countryNameZh("US"), "US");
  EXPECT_EQ(countryNameZh("xx"), "xx");
  EXPECT_EQ(countryFlagIndex("au"), 0);
  EXPECT_EQ(countryFlagIndex("jp"), 10);
  EXPECT_EQ(countryFlagIndex("us"), 16);
  EXPECT_EQ(countryFlagIndex("xx"), -1);
  EXPECT_EQ(countryFlagIndex("AU"), -1);
}

// The part before the dot gives the country name, and the whole id plus ".zh" is the key for the
// city. Without such an entry the id itself stands in, as with us.nyc.
TEST_F(AppStateTest, ClusterDisplayNames) {
  AppContext& ctx = AppContext::getInstance();
  ctx.clusterNameConfig.clusterNameMap["jp.tokyo.zh"] = "东京";
  EXPECT_EQ(ctx.clusterDisplayName("jp.tokyo"), "日本 - 东京");
  EXPECT_EQ(ctx.clusterDisplayName("us.nyc"), "美国 - us.nyc");
  EXPECT_EQ(ctx.clusterDisplayName("de-fra"), "de-fra - de-fra") << "no dot: the whole id is the prefix";
  EXPECT_EQ(ctx.clusterDisplayName("xx.y"), "xx - xx.y");
}

TEST_F(AppStateTest, SettersSaveAndTheLanguageIsNotStored) {
  AppContext& ctx = AppContext::getInstance();
  UserInfo user;
  user.uid = 100001;
  user.token = "tok";
  ctx.setUserInfo(user);
  ctx.setLanguage(L"en_US");
  EXPECT_EQ(ctx.getLanguage(), L"en_US");
  // Drops the state in memory, so what loadConfig brings back must come from storage. The uid
  // returns, while the language reads zh_CN instead of the en_US set before.
  resetAppContext();
  ctx.loadConfig();
  EXPECT_EQ(ctx.userInfo.uid, 100001u);
  EXPECT_EQ(ctx.getLanguage(), L"zh_CN");
}

}  // namespace
