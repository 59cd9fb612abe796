// The adapter's addressing: the point-to-point pair, the driver's DHCP server address, the
// DHCP option block and the set-up after the open.
#include <arpa/inet.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "log_fixture.h"
#include "tunproxy/ifconfig.h"
#include "tunproxy/tun.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Gives host byte order: ip(10, 8, 0, 6) is 0x0A080006. The casts come before the shifts because
// an octet of 128 or more would overflow a signed int at 24 bits.
constexpr uint32_t ip(int a, int b, int c, int d) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(c) << 8 |
         static_cast<uint32_t>(d);
}

class IfconfigTest : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    set_debug_level(15);
  }

  // Returns whatever bytes were written even when the build fails; the caller must look at built
  // before using them. The bytes are copied out because buf_release() gives up their memory.
  std::vector<uint8_t> options_block(const tuntap_options& o, bool* built) {
    buffer b = buf_alloc(DHCP_OPTIONS_BUFFER_SIZE);
    *built = build_dhcp_options_string(&b, &o);
    std::vector<uint8_t> out(buf_data(&b), buf_data(&b) + BLEN(&b));
    buf_release(&b);
    return out;
  }
};

struct PairCase {
  uint32_t local;
  uint32_t remote;
  const char* reason;  // none: accepted
};

TEST_F(IfconfigTest, PointToPointPairsMustShareAThirtyBitSubnetAwayFromItsEnds) {
  // The subnet of four around .118 runs from .116 to .119, which leaves .117 and .118 as the
  // usable pair. The refused pairs use the first address, reach into the next subnet at .120, or
  // name one address twice.
  const PairCase cases[] = {
      {ip(10, 128, 225, 118), ip(10, 128, 225, 117), nullptr},
      {ip(10, 128, 225, 116), ip(10, 128, 225, 117), "cannot use the first or last address"},
      {ip(10, 128, 225, 118), ip(10, 128, 225, 121), "must exist within the same 255.255.255.252 subnet"},
      {ip(10, 128, 225, 118), ip(10, 128, 225, 118), "must be different"},
  };
  for (const PairCase& c : cases) {
    reset_log_state();
    set_debug_level(15);
    EXPECT_EQ(check_point_to_point_pair(c.local, c.remote), c.reason == nullptr);
    if (c.reason == nullptr) {
      EXPECT_EQ(log_text(), "");
    } else {
      EXPECT_THAT(log_text(), HasSubstr("There is a problem in your selection of --ifconfig endpoints"));
      EXPECT_THAT(log_text(), HasSubstr(c.reason));
      // The message is fatal by level, yet under this fixture the call returns false and the loop
      // goes on.
      EXPECT_THAT(log_text(), HasSubstr("Exiting due to fatal error"));
    }
  }
}

TEST_F(IfconfigTest, DhcpServerSitsAtTheOffsetFromEitherEndOfTheSubnet) {
  EXPECT_EQ(ntohl(dhcp_masq_server_address(ip(10, 8, 0, 6), ip(255, 255, 255, 0), 0)), ip(10, 8, 0, 0));
  EXPECT_EQ(ntohl(dhcp_masq_server_address(ip(10, 8, 0, 6), ip(255, 255, 255, 0), -1)), ip(10, 8, 0, 254));
  EXPECT_EQ(log_text(), "");
  dhcp_masq_server_address(ip(10, 8, 0, 6), ip(255, 255, 255, 0), 6);
  EXPECT_THAT(log_text(), HasSubstr("both are set to 10.8.0.6"));
  dhcp_masq_server_address(ip(10, 8, 0, 6), ip(255, 255, 255, 0), 300);
  EXPECT_THAT(log_text(), HasSubstr("offset is outside of --ifconfig subnet"));
}

TEST_F(IfconfigTest, EngineOptionsGiveTheSixByteDnsBlock) {
  tuntap_options o{};
  o.dns[0] = ip(8, 8, 8, 8);
  o.dns_count = 1;
  bool built = false;
  // An option is a code, the length of its data, then the data: 6 for DNS servers, 4 bytes, one
  // address in network order.
  EXPECT_EQ(options_block(o, &built), (std::vector<uint8_t>{6, 4, 8, 8, 8, 8}));
  EXPECT_TRUE(built);

  o.dns[1] = ip(1, 1, 1, 1);
  o.dns[2] = ip(9, 9, 9, 9);
  o.dns[3] = ip(8, 8, 4, 4);
  o.dns_count = 4;
  const std::vector<uint8_t> four = options_block(o, &built);
  // Four addresses share one option: two header bytes and 4 * 4 bytes of data make 18, and the
  // length byte reads 16.
  ASSERT_EQ(four.size(), 18u);
  EXPECT_EQ(four[1], 16);
}

TEST_F(IfconfigTest, OptionsFollowTheirOrderAndNetbiosOffIsAVendorOption) {
  tuntap_options o{};
  o.dhcp_domain = "example.test";
  o.netbios_node_type = 2;
  o.wins[0] = ip(192, 0, 2, 7);
  o.wins_count = 1;
  o.netbios_off = true;
  bool built = false;
  const std::vector<uint8_t> block = options_block(o, &built);
  EXPECT_TRUE(built);
  // The domain leads with its code and the 12 characters of "example.test", without a terminator.
  std::vector<uint8_t> expected = {15, 12};
  for (char c : std::string("example.test")) expected.push_back(static_cast<uint8_t>(c));
  // Node type, WINS server, then the vendor option 43, whose 6 bytes hold an option of their own:
  // code 1, length 4 and the value 2 in four bytes.
  for (uint8_t b : {46, 1, 2, 44, 4, 192, 0, 2, 7, 43, 6, 1, 4, 0, 0, 0, 2}) expected.push_back(b);
  EXPECT_EQ(block, expected);
}

TEST_F(IfconfigTest, OptionsThatDoNotFitLeaveNoUsableBlock) {
  // 255 is the longest string the length check lets through, so it is the room in the buffer that
  // refuses this one.
  const std::string domain(255, 'd');
  tuntap_options o{};
  o.dhcp_domain = domain.c_str();
  // Starts as true, so the false below can come only from the call.
  bool built = true;
  options_block(o, &built);
  EXPECT_FALSE(built) << "255 bytes and their two header bytes overflow 256";
  EXPECT_THAT(log_text(), HasSubstr("write_dhcp_str: buffer overflow building DHCP options"));

  tuntap_options empty_domain{};
  empty_domain.dhcp_domain = "";
  options_block(empty_domain, &built);
  EXPECT_FALSE(built);
  EXPECT_THAT(log_text(), HasSubstr("write_dhcp_str: string '' must be > 0 bytes and <= 255 bytes"));

  tuntap_options too_many{};
  too_many.dns_count = 5;
  options_block(too_many, &built);
  EXPECT_FALSE(built) << "the options hold four addresses, a fifth would be read past them";
}

TEST_F(IfconfigTest, SetUpAfterTheOpenNarrowsTheNetmaskToTheThirtyBitPair) {
  tuntap_t* tt = tuntap_create("tun", "10.128.225.118", "10.128.225.117", nullptr);
  tt->adapter_netmask = 0xFFFFFFFF;
  tt->options.address_method = 3;
  do_ifconfig(tt, "tunA", nullptr);
  EXPECT_EQ(tt->adapter_netmask, 0xFFFFFFFCu);
  EXPECT_TRUE(tt->ifconfig_applied);
  EXPECT_THAT(log_text(), HasSubstr("do_ifconfig, tt->ipv6=0, tt->did_ifconfig_ipv6_setup=0"));
  EXPECT_THAT(log_text(), Not(HasSubstr("problem in your selection")));

  // With method 0 the addressing is left to the user, and the log must name the adapter, the
  // address and the narrowed mask.
  tt->options.address_method = 0;
  do_ifconfig(tt, "tunA", nullptr);
  EXPECT_THAT(log_text(), HasSubstr("******** NOTE:  Please manually set the IP/netmask of 'tunA' to "
                                    "10.128.225.118/255.255.255.252 (if it is not already set)"));
  close_tun(tt);
}

TEST_F(IfconfigTest, RecordWithoutAddressesIsLeftAlone) {
  tuntap_t* tt = tuntap_create("tun", nullptr, nullptr, nullptr);
  // A mask that narrowing would change: finding it whole shows that do_ifconfig() did not touch
  // the record.
  tt->adapter_netmask = 0xFFFFFFFF;
  do_ifconfig(tt, "tunA", nullptr);
  EXPECT_FALSE(tt->ifconfig_applied);
  EXPECT_EQ(tt->adapter_netmask, 0xFFFFFFFFu);
  close_tun(tt);
}

}  // namespace
