// What the main window derives from the service's replies without drawing anything: server
// URLs, the merged cluster list and its choice, prices, buy pages, addresses it may open and
// the minimum version.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "allot.pb.h"
#include "app/app_context.h"
#include "app/cluster_regions.h"
#include "app/product_text.h"
#include "app/version_number.h"
#include "app/web_address.h"

namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

app::AllotedAddress address(const char* ip, int udp, int tcp) {
  app::AllotedAddress a;
  a.set_ip(ip);
  if (udp >= 0) a.set_udpport(udp);
  if (tcp >= 0) a.set_tcpport(tcp);
  return a;
}

TEST(ServerUrlTest, UdpPortWinsThenTcpPortThenDefault) {
  struct Case {
    int udp, tcp;
    const char* url;
  } cases[] = {
      {0, -1, "udp://198.51.100.1:0"},      // present, even when 0
      {4433, 443, "udp://198.51.100.1:4433"},
      {-1, 8443, "tcp://198.51.100.1:8443"},
      {-1, -1, "udp://198.51.100.1:443"},
  };
  for (const Case& c : cases) EXPECT_EQ(serverUrlOf(address("198.51.100.1", c.udp, c.tcp)), c.url);
}

class ClusterMergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_.clusterNameConfig.clusterNameMap.clear();
    ctx_.clusterNameConfig.clusterNameMap["jp.tokyo.zh"] = "Tokyo";
  }
  void TearDown() override { ctx_.clusterNameConfig.clusterNameMap.clear(); }

  static void addCluster(app::GetClusterRegionsResponse& reply, const char* name, std::vector<app::AllotedAddress> as) {
    app::SectionRegion* section = reply.sections_size() ? reply.mutable_sections(0) : reply.add_sections();
    section->set_region("any");
    app::AllotedCluster* cluster = section->add_clusters();
    cluster->set_name(name);
    cluster->set_string_3("");
    cluster->set_string_4("");
    for (auto& a : as) *cluster->add_addresses() = a;
  }

  AppContext& ctx_ = AppContext::getInstance();
};

TEST_F(ClusterMergeTest, ListsClustersInOrderWithDisplayNamesAndChoosesTheFirstWhenNoneIsChosen) {
  app::GetClusterRegionsResponse reply;
  reply.set_ret(0);
  addCluster(reply, "us.1", {address("203.0.113.1", 443, -1)});
  addCluster(reply, "jp.tokyo", {address("203.0.113.2", -1, 8443), address("203.0.113.3", -1, -1)});
  addCluster(reply, "xx.1", {});
  ClusterRegion merged = mergeClusterRegions(ClusterRegion(), reply, ctx_);
  EXPECT_EQ(merged.default_, "us.1");
  ASSERT_EQ(merged.clusterList.size(), 3u);
  EXPECT_EQ(merged.clusterList[0].second, "\xE7\xBE\x8E\xE5\x9B\xBD - us.1");  // the US's Chinese name
  EXPECT_EQ(merged.clusterList[1].second, "\xE6\x97\xA5\xE6\x9C\xAC - Tokyo");  // Japan, named by ".zh"
  EXPECT_EQ(merged.clusterList[2].second, "xx - xx.1");
  EXPECT_THAT(merged.clusterMap["jp.tokyo"], ElementsAre("tcp://203.0.113.2:8443", "udp://203.0.113.3:443"));
  // A cluster without addresses is still known, with no servers.
  ASSERT_EQ(merged.clusterMap.count("xx.1"), 1u);
  EXPECT_TRUE(merged.clusterMap["xx.1"].empty());
  EXPECT_THAT(merged.clusterInfoMap["jp.tokyo"].addresses,
              ElementsAre("tcp://203.0.113.2:8443", "udp://203.0.113.3:443"));
}

TEST_F(ClusterMergeTest, KeepsTheChoiceEvenWhenTheNewListLacksIt) {
  ClusterRegion stored;
  stored.default_ = "de.1";
  stored.clusterInfoMap["de.1"].domain = "kept";
  app::GetClusterRegionsResponse reply;
  reply.set_ret(0);
  addCluster(reply, "us.1", {address("203.0.113.1", 443, -1)});
  addCluster(reply, "us.1", {address("203.0.113.9", 443, -1)});
  ClusterRegion merged = mergeClusterRegions(stored, reply, ctx_);
  EXPECT_EQ(merged.default_, "de.1");
  EXPECT_EQ(merged.clusterInfoMap["de.1"].domain, "kept");
  // A name listed twice is listed twice; its servers are the later one's.
  EXPECT_THAT(merged.clusterList, ElementsAre(Pair("us.1", ::testing::_), Pair("us.1", ::testing::_)));
  EXPECT_THAT(merged.clusterMap["us.1"], ElementsAre("udp://203.0.113.9:443"));
}

TEST_F(ClusterMergeTest, AReplyWithoutClustersKeepsTheStoredServers) {
  ClusterRegion stored;
  stored.default_ = "us.1";
  stored.clusterList = {{"us.1", "name"}};
  stored.clusterMap["us.1"] = {"udp://203.0.113.1:443"};
  app::GetClusterRegionsResponse reply;
  reply.set_ret(0);
  reply.add_sections()->set_region("empty");
  ClusterRegion merged = mergeClusterRegions(stored, reply, ctx_);
  EXPECT_THAT(merged.clusterList, ElementsAre(Pair("us.1", "name")));
  EXPECT_THAT(merged.clusterMap["us.1"], ElementsAre("udp://203.0.113.1:443"));
  EXPECT_EQ(merged.default_, "us.1");
}

TEST(ProductTextTest, PricesAsAStreamWritesThem) {
  struct Case {
    int cents;
    const char* text;
  } cases[] = {{199, "$1.99"},      {1000, "$10"},    {12345, "$123.45"}, {1234567, "$12345.7"},
               {0, "$0"},           {-250, "$-2.5"},  {99999999, "$1e+06"}};
  for (const Case& c : cases) EXPECT_EQ(priceText(c.cents), c.text) << c.cents;
}

TEST(ProductTextTest, BuyPageCarriesAccountProductAndKeyEscaped) {
  EXPECT_EQ(buyPageUrl("https://www.brimsel.test/pay", 1234, "p1"),
            "https://www.brimsel.test/pay?uid=1234&productId=p1&appKey=jlofxfw");
  EXPECT_EQ(buyPageUrl("https://www.brimsel.test/pay", 18446744073709551615ull, "a&b=c d"),
            "https://www.brimsel.test/pay?uid=18446744073709551615&productId=a%26b%3Dc%20d&appKey=jlofxfw");
  EXPECT_EQ(buyPageUrl("", 1234, "p1"), pricingPageUrl());
  EXPECT_EQ(pricingPageUrl(), "https://www.brimsel.test/pricing");
}

TEST(WebAddressTest, OnlyWebPagesAreOpened) {
  struct Case {
    const char* url;
    bool web;
  } cases[] = {
      {"https://www.brimsel.test/download", true}, {"HTTP://example.test", true},
      {"", false},                                  {"file:///etc/passwd", false},
      {"C:\\Windows\\system32\\calc.exe", false},   {"/usr/bin/xterm", false},
      {"https://", false},                          {"https:///path", false},
      {"https://a.test/x y", false},                {"javascript:alert(1)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isWebAddress(c.url), c.web) << c.url;
  EXPECT_FALSE(openUrl("/usr/bin/xterm"));
}

TEST(VersionNumberTest, ReadsTheLeadingNumberAsTheRuntimeDoes) {
  struct Case {
    const char* text;
    bool ok;
    int value;
    const char* error;
  } cases[] = {
      {"301", true, 301, ""},           {"302", true, 302, ""},      {"400abc", true, 400, ""},
      {"  -5", true, -5, ""},           {"abc", false, 0, "invalid stoi argument"},
      {"99999999999", false, 0, "stoi argument out of range"},
  };
  for (const Case& c : cases) {
    int value = -1;
    std::string error;
    EXPECT_EQ(readVersionNumber(c.text, &value, &error), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
