// The exact wire bytes of the messages the client sends and reads: field
// numbers and order, presence of zero values, negative and unsigned 64-bit
// numbers, and requests that lack a required field.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "account.pb.h"
#include "appconfig.pb.h"
#include "charge.pb.h"
#include "hex.h"
#include "message_bytes.h"
#include "rpcproxy.pb.h"
#include "sample_messages.h"
#include "signup.pb.h"
#include "udplogin.pb.h"

namespace {

// One row of the byte table: build fills and serialises a message when the test runs, and hex
// holds the bytes it must give.
struct GoldenCase {
    const char* name;
    std::function<std::string()> build;
    // Spaces only separate the bytes for the reader; the test converts this to bytes and formats
    // it again before comparing.
    std::string hex;
};

// Each group starts with a tag, the field number times 8 plus the wire type, so 13 * 8 + 2 = 0x6a
// for platform. The groups add up to 10 + 7 + 6 + 2 + 2 + 4 + 4 + 5 = 40 bytes, which is the
// length 28 in hex written before this block wherever it is nested. A changed value here may need
// that length changed too.
const std::string kClientInfoHex =
    "0a 08 30 31 32 33 61 62 63 64"  // 1 deviceId "0123abcd"
    " 12 05 31 2e 30 2e 30"          // 2 app_version "1.0.0"
    " 1a 04 31 30 2e 30"             // 3 os_version "10.0"
    " 20 15"                         // 4 = 21
    " 28 03"                         // 5 = 3
    " 4a 02 63 6e"                   // 9 country "cn"
    " 52 02 50 43"                   // 10 device_type "PC"
    " 6a 03 57 49 4e";               // 13 platform "WIN"

// Many rows call the setters out of field order, while the expected bytes run by field number.
// Nested messages appear as a tag, a length in bytes and then their own fields, so the lengths
// must be recounted when a nested value changes.
const GoldenCase kGoldenCases[] = {
    {"AnonymousRegistRequest",
     [] {
         app::AnonymousRegistRequest request;
         // Field 1 as a varint has the tag 1 * 8 + 0 = 08, followed by the value 01.
         request.set_holder(1);
         return serializeMessage(request);
     },
     "08 01"},
    {"GetUserVPNStatusRequestUid5",
     [] {
         app::GetUserVPNStatusRequest request;
         request.set_uid(5);
         return serializeMessage(request);
     },
     "10 05"},
    {"GetVPNProductListRequestWritesZeroField3",
     [] {
         app::GetVPNProductListRequest request;
         request.set_uid(7);
         // Zero is still written, as 18 00, because the setter marks the field as present.
         request.set_int32_3(0);
         return serializeMessage(request);
     },
     "10 07 18 00"},
    {"EmailLoginWithEmptyPassword",
     [] {
         app::VPNEmailActivateRequest request;
         // An empty string takes two bytes, the tag 12 and the length 00. It is set before the
         // account but follows it on the wire.
         request.set_password("");
         request.set_account("a@b.de");
         return serializeMessage(request);
     },
     "0a 06 61 40 62 2e 64 65 12 00"},
    {"AccountPassesUtf8Unchanged",
     [] {
         app::VPNEmailActivateRequest request;
         // The o with two dots is the two bytes c3 b6 in UTF-8, so the length is 05 for four
         // letters. The escape \xb6 ends where it does only because r is not a hex digit.
         request.set_account("j\xc3\xb6rg");
         request.set_password("pw");
         return serializeMessage(request);
     },
     "0a 05 6a c3 b6 72 67 12 02 70 77"},
    {"ClientInfoAsTheClientFillsIt",
     [] {
         com::kiv::im::proto::ClientInfo info;
         fillClientInfo(&info);
         return serializeMessage(info);
     },
     kClientInfoHex},
    {"AnonymousEnvelopeHasFields3To5Only",
     [] {
         com::kiv::rpcproxy::proto::RpcProxyRequest envelope;
         // Neither uid nor token is set, so fields 1 and 2 are absent and the bytes begin with tag
         // 1a. The method name has 22 characters, hence the length 16 in hex.
         fillClientInfo(envelope.mutable_client_info());
         // The same two bytes as the AnonymousRegistRequest row, here carried as the payload of
         // the envelope.
         envelope.set_param(std::string("\x08\x01", 2));
         envelope.set_method("signup.ActiveAnonymous");
         return serializeMessage(envelope);
     },
     "1a 16 " + toHex("signup.ActiveAnonymous") + " 22 02 08 01 2a 28 " + kClientInfoHex},
    {"EnvelopeWithPresentZeroUidWritesIt",
     [] {
         com::kiv::rpcproxy::proto::RpcProxyRequest envelope;
         // In contrast to the anonymous envelope, a uid that was set to zero does appear, as 08
         // 00.
         envelope.set_uid(0);
         envelope.set_method("m");
         envelope.set_param("");
         return serializeMessage(envelope);
     },
     "08 00 1a 01 6d 22 00"},
    {"NegativeRetIsTenByteVarint",
     [] {
         com::kiv::rpcproxy::proto::RpcProxyResponse response;
         // A negative int32 is sign-extended to 64 bits before encoding. At 7 bits per byte that
         // takes ten bytes: nine ff and a last 01 for the top bit.
         response.set_ret(-1);
         return serializeMessage(response);
     },
     "08 ff ff ff ff ff ff ff ff ff 01"},
    {"UidAbove2To63",
     [] {
         app::GetUserVPNStatusRequest request;
         // Only bits 0 and 63 are set. Bit 0 gives the first byte 81, the next eight groups are
         // zero and give 80, and bit 63 lands alone in the tenth byte as 01.
         request.set_uid(static_cast<int64_t>(0x8000000000000001ull));
         return serializeMessage(request);
     },
     "10 81 80 80 80 80 80 80 80 80 01"},
    {"ConfigRequestMetasInOrderThenUid",
     [] {
         app::GetVPNConfigRequest request;
         request.set_uid(0);
         app::VPNConfigMetaPB* meta = request.add_metas();
         // Inside the element the section still comes before the version: 0a 01 61 and then 10 02,
         // five bytes together.
         meta->set_version(2);
         meta->set_section("a");
         request.add_metas()->set_section("b");
         // Reaches the second element by index to give it a zero version, which is written as 10
         // 00 and keeps the element at five bytes.
         request.mutable_metas(1)->set_version(0);
         return serializeMessage(request);
     },
     "0a 05 0a 01 61 10 02 0a 05 0a 01 62 10 00 18 00"},
    {"AllotRequestDomainsOnePerElement",
     [] {
         app::AllotRequest request;
         request.add_domains("x.io");
         // An empty element of a repeated field is not dropped: it is written as 1a 00, so the
         // receiver still counts two domains.
         request.add_domains("");
         request.set_uid(9);
         return serializeMessage(request);
     },
     "10 09 1a 04 78 2e 69 6f 1a 00"},
    {"DevUserLoginRequestFieldOrder",
     [] {
         com::kiv::im::proto::DevUserLoginRequest request;
         // 300 needs two varint bytes: the low 7 bits are 0x2c, which become ac with the
         // continuation bit, and the remaining 2 follows as 02.
         request.set_seq(300);
         fillClientInfo(request.mutable_client_info());
         request.set_token("t");
         request.set_uid(1);
         return serializeMessage(request);
     },
     "08 01 12 01 74 1a 28 " + kClientInfoHex + " 20 ac 02"},

    // Every field of the messages the client reads, so that a field number or
    // wire type that drifts from what the service sends shows here.
    {"UserVPNStatusAllFields",
     [] {
         // Set from field 14 down to field 1, the exact reverse of the expected bytes.
         app::UserVPNStatusPB status;
         status.set_string_14("e");
         status.set_string_13("d");
         status.set_int32_12(12);
         status.set_int64_11(11);
         status.set_string_6("6");
         status.set_expire(5);
         status.set_int32_4(4);
         status.set_int64_3(3);
         status.set_token("t");
         status.set_uid(1);
         return serializeMessage(status);
     },
     "08 01 12 01 74 18 03 20 04 28 05 32 01 36 58 0b 60 0c 6a 01 64 72 01 65"},
    {"EmailLoginReplyAllFields",
     [] {
         app::VPNEmailLoginResponse reply;
         reply.set_frozen_seconds(6);
         reply.set_string_5("5");
         reply.set_int32_4(4);
         reply.set_int32_3(3);
         fillStatus(reply.mutable_status(), 1, 5);
         // fillStatus has set a token and int32_4 to 1. Clearing the token removes its presence,
         // so it leaves no bytes, and with int32_4 set to 4 the nested status is 08 01 20 04 28
         // 05, which is six bytes.
         reply.mutable_status()->clear_token();
         reply.mutable_status()->set_int32_4(4);
         reply.set_ret(0);
         return serializeMessage(reply);
     },
     "08 00 12 06 08 01 20 04 28 05 18 03 20 04 2a 01 35 30 06"},
    {"AnonymousReplyAllFields",
     [] {
         app::AnonymousRegistResponse reply;
         reply.set_password("p");
         fillStatus(reply.mutable_status(), 1, 5);
         // Trimmed as in the email reply, so both rows contain the same six-byte status.
         reply.mutable_status()->clear_token();
         reply.mutable_status()->set_int32_4(4);
         reply.set_ret(0);
         return serializeMessage(reply);
     },
     "08 00 12 06 08 01 20 04 28 05 1a 01 70"},
    {"ConfigReplyAllFields",
     [] {
         app::GetVPNConfigResponse reply;
         reply.set_string_5("c");
         // string_3 and string_4 are repeated fields, so they are filled with add_ calls; one
         // element each gives 1a 01 61 and 22 01 62.
         reply.add_string_4("b");
         reply.add_string_3("a");
         app::VPNConfigDataPB* data = reply.add_datas();
         data->set_content("c");
         data->set_section("s");
         data->set_version(1);
         reply.set_ret(0);
         return serializeMessage(reply);
     },
     "08 00 12 08 08 01 12 01 73 1a 01 63 1a 01 61 22 01 62 2a 01 63"},
    {"ProductAllFields",
     [] {
         app::VPNProductPB product;
         // The row fills no field 4, so the bytes step from tag 18 for the price to tag 28 for
         // int32_5.
         product.set_int32_11(11);
         product.set_int32_10(10);
         product.set_durationtype(9);
         product.set_productname("n");
         product.set_int32_7(7);
         product.set_string_6("6");
         product.set_int32_5(5);
         product.set_price(3);
         product.set_duration(2);
         product.set_productid("p");
         return serializeMessage(product);
     },
     "0a 01 70 10 02 18 03 28 05 32 01 36 38 07 42 01 6e 48 09 50 0a 58 0b"},
    {"ProductListReply",
     [] {
         app::GetVPNProductListResponse reply;
         reply.set_int32_4(4);
         reply.set_string_3("s");
         // Only the price is set, so the nested product is just 18 01, with the length 02.
         reply.add_products()->set_price(1);
         reply.set_ret(0);
         return serializeMessage(reply);
     },
     "08 00 12 02 18 01 1a 01 73 20 04"},
    {"ClusterAllFields",
     [] {
         app::AllotedCluster cluster;
         cluster.set_domain("d");
         cluster.set_socks5port(11);
         cluster.set_tunsockport(10);
         cluster.set_showname("s");
         cluster.set_clusterid(8);
         // A bool is sent as a one-byte varint, here 38 01 for field 7.
         cluster.set_freeuse(true);
         cluster.set_bool_6(true);
         cluster.set_int32_5(5);
         cluster.set_string_4("4");
         cluster.set_string_3("3");
         // The address takes three bytes for the ip and two for each of the four ports, 3 + 4 * 2
         // = 11, hence the length 0b.
         app::AllotedAddress* address = cluster.add_addresses();
         address->set_udpportend(5);
         address->set_udpportstart(4);
         address->set_udpport(3);
         address->set_tcpport(2);
         address->set_ip("i");
         cluster.set_name("n");
         return serializeMessage(cluster);
     },
     "0a 01 6e 12 0b 0a 01 69 10 02 18 03 20 04 28 05 1a 01 33 22 01 34"
     " 28 05 30 01 38 01 40 08 4a 01 73 50 0a 58 0b 62 01 64"},
    {"ClusterRegionsReply",
     [] {
         app::GetClusterRegionsResponse reply;
         app::SectionRegion* region = reply.add_sections();
         // The lengths nest: the cluster has three strings of three bytes each, which makes 09,
         // and the region adds its own three bytes plus the cluster's tag and length, 3 + 2 + 9 =
         // 14, which is 0e.
         app::AllotedCluster* cluster = region->add_clusters();
         cluster->set_string_4("4");
         cluster->set_string_3("3");
         cluster->set_name("n");
         region->set_region("r");
         reply.set_ret(0);
         return serializeMessage(reply);
     },
     "08 00 12 0e 0a 01 72 12 09 0a 01 6e 1a 01 33 22 01 34"},
    {"AllotReply",
     [] {
         app::AllotResponse reply;
         // Belongs to the reply itself and not to the cluster's string_3 below; it is written
         // after the items, as 1a 01 7a.
         reply.add_string_3("z");
         app::AllotItem* item = reply.add_items();
         app::AllotedCluster* cluster = item->add_clusters();
         cluster->set_string_4("4");
         cluster->set_string_3("3");
         cluster->set_name("n");
         item->set_domain("d");
         reply.set_ret(0);
         return serializeMessage(reply);
     },
     "08 00 12 0e 0a 01 64 12 09 0a 01 6e 1a 01 33 22 01 34 1a 01 7a"},
    {"AllotRequestAllFields",
     [] {
         app::AllotRequest request;
         // Field 4, so it closes the bytes as 20 01 although it is set first.
         request.set_bool_4(true);
         request.add_domains("d");
         request.set_uid(2);
         request.set_string_1("s");
         return serializeMessage(request);
     },
     "0a 01 73 10 02 1a 01 64 20 01"},
    {"EnvelopeWithUser",
     [] {
         com::kiv::rpcproxy::proto::RpcProxyRequest envelope;
         envelope.set_param("");
         envelope.set_method("m");
         envelope.set_token("t");
         // With uid and token present the envelope starts at field 1, where 42 is the single byte
         // 2a.
         envelope.set_uid(42);
         return serializeMessage(envelope);
     },
     "08 2a 12 01 74 1a 01 6d 22 00"},
    {"EnvelopeReplyWithData",
     [] {
         com::kiv::rpcproxy::proto::RpcProxyResponse response;
         response.set_data("d");
         response.set_ret(0);
         return serializeMessage(response);
     },
     "08 00 12 01 64"},
    {"AccessLoginReplyAllFields",
     [] {
         com::kiv::im::proto::DevUserLoginResponse reply;
         // extraData has field number 100. Its tag is 100 * 8 + 2 = 802, too large for 7 bits, so
         // it takes the two bytes a2 06.
         reply.set_extradata("x");
         reply.set_ipcountry("c");
         reply.set_externip("e");
         reply.set_int64_5(5);
         reply.set_accesssrv("a");
         reply.set_int64_3(3);
         reply.set_string_2("2");
         reply.set_ret(1);
         return serializeMessage(reply);
     },
     "08 01 12 01 32 18 03 22 01 61 28 05 32 01 65 3a 01 63 a2 06 01 78"},
};

// Lets gtest print the row's name on a failure; it has to share a namespace with GoldenCase to be
// found.
void PrintTo(const GoldenCase& c, std::ostream* os)
{
    *os << c.name;
}

class GoldenBytes : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenBytes, SerialisesToExpectedBytes)
{
    const GoldenCase& c = GetParam();
    // Both sides pass through toHex, so the formatting is the same and a mismatch is shown as
    // readable hex instead of raw bytes.
    EXPECT_EQ(toHex(c.build()), toHex(bytesFromHex(c.hex)));
}

INSTANTIATE_TEST_SUITE_P(Messages, GoldenBytes, testing::ValuesIn(kGoldenCases),
                         [](const testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

// The reading side of the ten-byte case: the 64-bit varint is cut back to 32 bits and gives -1
// again. A failure reply without data must also leave has_data false.
TEST(WireNumbers, NegativeRetReadsBackAsMinusOne)
{
    com::kiv::rpcproxy::proto::RpcProxyResponse response;
    ASSERT_TRUE(response.ParseFromString(bytesFromHex("08 ff ff ff ff ff ff ff ff ff 01")));
    EXPECT_EQ(response.ret(), -1);
    EXPECT_FALSE(response.has_data());
}

TEST(WireNumbers, UnsignedAccountIdSurvivesRoundTrip)
{
    // The value 2^64 - 2 becomes -2 in the signed field and must return unchanged when cast back.
    // It lies above the signed range, so sign handling on either path is exercised.
    const uint64_t uid = std::numeric_limits<uint64_t>::max() - 1;
    app::UserVPNStatusPB status;
    fillStatus(&status, static_cast<int64_t>(uid), 0);
    app::UserVPNStatusPB back;
    ASSERT_TRUE(back.ParseFromString(serializeMessage(status)));
    EXPECT_EQ(static_cast<uint64_t>(back.uid()), uid);
}

// A request with a required field missing is still sent, carrying what it has;
// the receiving side then rejects it.
TEST(MissingRequiredOnSend, SerialisesPresentFieldsWithoutAborting)
{
    app::GetUserVPNStatusRequest noUid;
    // With its only set-able value here left out, the request becomes an empty string, not an
    // error.
    EXPECT_EQ(serializeMessage(noUid), "");

    app::VPNEmailActivateRequest noAccount;
    noAccount.set_password("pw");
    // serializeMessage has to return the partial bytes. protobuf's plain SerializeToString checks
    // required fields in debug builds and would abort there.
    const std::string bytes = serializeMessage(noAccount);
    EXPECT_EQ(toHex(bytes), "12 02 70 77");
    app::VPNEmailActivateRequest received;
    // The bytes are well formed, yet parsing returns false because the required account is
    // missing.
    EXPECT_FALSE(received.ParseFromString(bytes));

    com::kiv::im::proto::DevUserLoginRequest incompleteInfo;
    incompleteInfo.set_uid(1);
    incompleteInfo.set_token("t");
    incompleteInfo.set_seq(2);
    // Calling mutable_client_info alone makes the nested message present. With just the device id
    // in it, it is written as 1a 03 0a 01 64, and the fields around it are unaffected.
    incompleteInfo.mutable_client_info()->set_deviceid("d");
    EXPECT_EQ(toHex(serializeMessage(incompleteInfo)), "08 01 12 01 74 1a 03 0a 01 64 20 02");
}

}  // namespace
