// Parsing replies: the required-field rule at every depth, what stays readable
// after a failed parse, the decoding rules and undeclared fields.
#include <gtest/gtest.h>

#include <functional>

#include "account.pb.h"
#include "allot.pb.h"
#include "appconfig.pb.h"
#include "charge.pb.h"
#include "hex.h"
#include "message_bytes.h"
#include "rpcproxy.pb.h"
#include "sample_messages.h"
#include "signup.pb.h"
#include "udplogin.pb.h"

namespace {

using com::kiv::im::proto::ClientInfo;
using com::kiv::im::proto::ForceDisconnectNotify;
using com::kiv::im::proto::UserAuthRequest;
using com::kiv::rpcproxy::proto::RpcProxyRequest;
using com::kiv::rpcproxy::proto::RpcProxyResponse;

// Tells only whether the bytes decode into a complete Message; the message itself is discarded.
// Every instantiation has the same signature, so one table field can hold parsers for different
// types.
template <typename Message>
bool parsesAs(const std::string& bytes)
{
    Message message;
    return message.ParseFromString(bytes);
}

// Builds a message, lets fill set fields on it and returns its wire bytes. The caller has to name
// Message: it can't be deduced from a lambda, and it also fixes the type behind the lambdas'
// auto&.
template <typename Message>
std::string bytesOf(const std::function<void(Message&)>& fill)
{
    Message message;
    fill(message);
    return serializeMessage(message);
}

// One input and its expected outcome. The bytes come from a function, so each message is built
// when its test runs rather than during static initialization. name becomes part of the test name,
// so it must be unique and hold only letters, digits and underscores.
struct RequiredCase {
    const char* name;
    std::function<std::string()> bytes;
    std::function<bool(const std::string&)> parse;
    bool parses;
};

// A complete reply: one section with cluster de1 at index 0 and nl1 at index 1. Negative cases
// clear one field of a fresh copy, so this has to stay complete or they would fail for another
// reason; RegionsComplete checks that.
app::GetClusterRegionsResponse regionsReply()
{
    app::GetClusterRegionsResponse reply;
    reply.set_ret(0);
    app::SectionRegion* region = reply.add_sections();
    region->set_region("Europe");
    fillCluster(region->add_clusters(), "de1", "192.0.2.1", 443);
    fillCluster(region->add_clusters(), "nl1", "192.0.2.2", 443);
    return reply;
}

app::GetVPNProductListResponse productsReply()
{
    app::GetVPNProductListResponse reply;
    reply.set_ret(0);
    for (const char* id : {"month", "year"}) {
        app::VPNProductPB* product = reply.add_products();
        product->set_productid(id);
        product->set_duration(30);
        product->set_price(999);
    }
    return reply;
}

// UserAuthComplete shows that this request parses as it stands, so the case that clears int32_5
// fails for that field alone.
UserAuthRequest authRequest()
{
    UserAuthRequest request;
    request.set_int64_1(1);
    request.set_string_2("s");
    fillClientInfo(request.mutable_client_info());
    request.set_string_4("s");
    request.set_int64_5(5);
    return request;
}

// A failed parse returns just false, not the field at fault, so a row tells most when it differs
// in one field from a row that parses, as ForceDisconnectWithout100 does from
// ForceDisconnectWith100.
const RequiredCase kRequiredCases[] = {
    // Top level.
    {"EnvelopeReplyWithoutRet", [] { return bytesOf<RpcProxyResponse>([](auto& m) { m.set_data("x"); }); },
     parsesAs<RpcProxyResponse>, false},
    {"EnvelopeReplyRetOnly", [] { return bytesOf<RpcProxyResponse>([](auto& m) { m.set_ret(-1); }); },
     parsesAs<RpcProxyResponse>, true},
    {"ForceDisconnectWithout100", [] { return bytesOf<ForceDisconnectNotify>([](auto& m) { m.set_int32_1(1); }); },
     parsesAs<ForceDisconnectNotify>, false},
    {"ForceDisconnectWith100",
     [] {
         return bytesOf<ForceDisconnectNotify>([](auto& m) {
             m.set_int32_1(1);
             // The setter marks the field present whatever the value, and the required check looks
             // at presence alone.
             m.set_string_100("");
         });
     },
     parsesAs<ForceDisconnectNotify>, true},
    {"ConfigReplyWithEmptyString5",
     [] {
         return bytesOf<app::GetVPNConfigResponse>([](auto& m) {
             m.set_ret(0);
             m.set_string_5("");
         });
     },
     parsesAs<app::GetVPNConfigResponse>, true},
    {"ConfigReplyWithoutString5", [] { return bytesOf<app::GetVPNConfigResponse>([](auto& m) { m.set_ret(0); }); },
     parsesAs<app::GetVPNConfigResponse>, false},
    {"ConfigReplyWithUnknownSection",
     [] {
         return bytesOf<app::GetVPNConfigResponse>([](auto& m) {
             m.set_ret(0);
             m.set_string_5("");
             app::VPNConfigDataPB* data = m.add_datas();
             data->set_version(4);
             data->set_section("other");
             data->set_content("k=v");
         });
     },
     parsesAs<app::GetVPNConfigResponse>, true},
    {"AccessLoginReplyRetOnly",
     [] { return bytesOf<com::kiv::im::proto::DevUserLoginResponse>([](auto& m) { m.set_ret(208); }); },
     parsesAs<com::kiv::im::proto::DevUserLoginResponse>, true},

    // Inside a present sub-message.
    {"LoginReplyStatusWithoutExpire",
     [] {
         return bytesOf<app::VPNEmailLoginResponse>([](auto& m) {
             m.set_ret(0);
             // ret completes the outer reply, but touching status makes it present, and its
             // missing expire fails the whole parse.
             m.mutable_status()->set_uid(5);
             m.mutable_status()->set_int32_4(1);
         });
     },
     parsesAs<app::VPNEmailLoginResponse>, false},
    {"StatusReplyComplete",
     [] {
         return bytesOf<app::GetUserVPNStatusResponse>([](auto& m) {
             m.set_ret(0);
             m.mutable_status()->set_uid(5);
             m.mutable_status()->set_int32_4(1);
             m.mutable_status()->set_expire(1700000000);
         });
     },
     parsesAs<app::GetUserVPNStatusResponse>, true},
    {"StatusReplyWithoutInt32_4",
     [] {
         return bytesOf<app::GetUserVPNStatusResponse>([](auto& m) {
             m.set_ret(0);
             m.mutable_status()->set_uid(5);
             m.mutable_status()->set_expire(1700000000);
         });
     },
     parsesAs<app::GetUserVPNStatusResponse>, false},
    {"StatusReplyWithEmptyButPresentStatus",
     [] {
         return bytesOf<app::GetUserVPNStatusResponse>([](auto& m) {
             m.set_ret(0);
             // Called for its side effect: status becomes present without any field, written as 12
             // 00 (field 2, length 0). Presence is enough to have its required fields checked,
             // whereas a reply with no status at all parses.
             m.mutable_status();
         });
     },
     parsesAs<app::GetUserVPNStatusResponse>, false},
    {"UserAuthClientInfoWithoutInt32_5",
     [] {
         UserAuthRequest request = authRequest();
         request.mutable_client_info()->clear_int32_5();
         return serializeMessage(request);
     },
     parsesAs<UserAuthRequest>, false},
    {"UserAuthComplete", [] { return serializeMessage(authRequest()); }, parsesAs<UserAuthRequest>, true},
    {"EnvelopeOptionalClientInfoIncomplete",
     [] {
         return bytesOf<RpcProxyRequest>([](auto& m) {
             m.set_method("m");
             m.set_param("");
             m.mutable_client_info()->set_deviceid("d");
         });
     },
     parsesAs<RpcProxyRequest>, false},

    // In one element of a repeated message field.
    {"RegionsComplete", [] { return serializeMessage(regionsReply()); }, parsesAs<app::GetClusterRegionsResponse>,
     true},
    {"RegionsSecondClusterWithoutString3",
     [] {
         app::GetClusterRegionsResponse reply = regionsReply();
         // Clears the second cluster, not the first, so the check has to go past the first
         // element, two repeated levels down.
         reply.mutable_sections(0)->mutable_clusters(1)->clear_string_3();
         return serializeMessage(reply);
     },
     parsesAs<app::GetClusterRegionsResponse>, false},
    {"RegionsAddressWithoutIp",
     [] {
         app::GetClusterRegionsResponse reply = regionsReply();
         reply.mutable_sections(0)->mutable_clusters(0)->mutable_addresses(0)->clear_ip();
         return serializeMessage(reply);
     },
     parsesAs<app::GetClusterRegionsResponse>, false},
    {"ProductsComplete", [] { return serializeMessage(productsReply()); },
     parsesAs<app::GetVPNProductListResponse>, true},
    {"ProductsOneWithoutPrice",
     [] {
         app::GetVPNProductListResponse reply = productsReply();
         reply.mutable_products(1)->clear_price();
         return serializeMessage(reply);
     },
     parsesAs<app::GetVPNProductListResponse>, false},
    {"ConfigRequestMetaWithoutVersion",
     [] {
         return bytesOf<app::GetVPNConfigRequest>([](auto& m) {
             m.set_uid(1);
             // GetVPNConfigRequest has no required fields of its own, so the failure can come only
             // from the metas element, which has a section but no version.
             m.add_metas()->set_section("clustername");
         });
     },
     parsesAs<app::GetVPNConfigRequest>, false},
    {"AllotItemWithoutDomain",
     [] {
         return bytesOf<app::AllotResponse>([](auto& m) {
             m.set_ret(0);
             fillCluster(m.add_items()->add_clusters(), "c", "192.0.2.9", 443);
         });
     },
     parsesAs<app::AllotResponse>, false},
    {"OrderHistoryOrderWithoutInt64_5",
     [] {
         return bytesOf<app::GetAppleOrderHistoryResponse>([](auto& m) {
             m.set_ret(0);
             app::AppleOrder* order = m.add_orders();
             order->set_int64_1(1);
             order->set_int32_2(2);
             order->set_string_3("3");
         });
     },
     parsesAs<app::GetAppleOrderHistoryResponse>, false},
};

void PrintTo(const RequiredCase& c, std::ostream* os)
{
    *os << c.name;
}

class RequiredFields : public testing::TestWithParam<RequiredCase> {};

TEST_P(RequiredFields, ParseSucceedsOnlyWhenEveryRequiredFieldIsPresent)
{
    const RequiredCase& c = GetParam();
    EXPECT_EQ(c.parse(c.bytes()), c.parses);
}

INSTANTIATE_TEST_SUITE_P(Replies, RequiredFields, testing::ValuesIn(kRequiredCases),
                         [](const testing::TestParamInfo<RequiredCase>& info) { return info.param.name; });

// Callers that ignore a failed parse go on to test ret, so what was decoded
// must stay readable.
TEST(FailedParse, LeavesDecodedFieldsReadable)
{
    app::GetVPNConfigResponse sent;
    sent.set_ret(0);
    app::VPNConfigDataPB* data = sent.add_datas();
    data->set_version(3);
    data->set_section("vpnconfig");
    data->set_content("a=b");

    app::GetVPNConfigResponse reply;
    // string_5 was never set, so the parse reports failure, but ParseFromString checks required
    // fields after decoding and doesn't roll back. The test also needs serializeMessage to write
    // out an incomplete message.
    EXPECT_FALSE(reply.ParseFromString(serializeMessage(sent)));
    EXPECT_TRUE(reply.has_ret());
    EXPECT_EQ(reply.ret(), 0);
    ASSERT_EQ(reply.datas_size(), 1);
    EXPECT_EQ(reply.datas(0).content(), "a=b");
}

TEST(AbsentFields, ReadAsDefaults)
{
    app::GetUserVPNStatusResponse reply;
    ASSERT_TRUE(reply.ParseFromString(bytesFromHex("08 00")));
    EXPECT_FALSE(reply.has_status());
    // With no status present, status() returns the shared default instance, whose expire is 0.
    // Calling mutable_status() instead would create one and turn has_status() true.
    EXPECT_EQ(reply.status().expire(), 0);
    EXPECT_FALSE(reply.has_status()) << "reading must not make the status present";

}

TEST(AbsentFields, FrozenLoginReplyWithAndWithoutSeconds)
{
    // A negative value is sign-extended to 64 bits on the wire, so -3 takes ten varint bytes: fd
    // carries the low seven bits (125 = 128 - 3), and the final 01 holds bit 63.
    const std::string retMinus3 = "08 fd ff ff ff ff ff ff ff ff 01";
    app::VPNEmailLoginResponse frozen;
    // 30 is field 6 as a varint, and 78 is 120.
    ASSERT_TRUE(frozen.ParseFromString(bytesFromHex(retMinus3 + " 30 78")));
    EXPECT_EQ(frozen.ret(), -3);
    EXPECT_TRUE(frozen.has_frozen_seconds());
    EXPECT_EQ(frozen.frozen_seconds(), 120);

    // Reuses the object, so the 120 from the first parse must be gone.
    ASSERT_TRUE(frozen.ParseFromString(bytesFromHex(retMinus3)));
    EXPECT_EQ(frozen.ret(), -3);
    EXPECT_FALSE(frozen.has_frozen_seconds());
    EXPECT_EQ(frozen.frozen_seconds(), 0);
}

TEST(Decoding, ParseClearsTheMessageFirst)
{
    app::AnonymousRegistResponse reply;
    reply.set_password("old");
    fillStatus(reply.mutable_status(), 1, 2);
    // The input has only ret. Merging would have kept the old password and status; ParseFromString
    // replaces the contents.
    ASSERT_TRUE(reply.ParseFromString(bytesFromHex("08 00")));
    EXPECT_FALSE(reply.has_password());
    EXPECT_FALSE(reply.has_status());
}

TEST(Decoding, LaterOccurrencesOverwriteMergeOrAppend)
{
    // holder twice: the later value wins.
    app::AnonymousRegistRequest request;
    ASSERT_TRUE(request.ParseFromString(bytesFromHex("08 01 08 02")));
    EXPECT_EQ(request.holder(), 2);

    // status twice: the two parts merge, and only together are they complete.
    app::GetUserVPNStatusResponse reply;
    // 12 02 holds uid 5; 12 04 holds field 4 = 1 and expire 9. Required fields are checked after
    // the whole input, so the incomplete first part does no harm.
    ASSERT_TRUE(reply.ParseFromString(bytesFromHex("12 02 08 05  08 00  12 04 20 01 28 09")));
    EXPECT_EQ(reply.status().uid(), 5);
    EXPECT_EQ(reply.status().expire(), 9);

    // domains twice: both kept in order.
    app::AllotRequest allot;
    ASSERT_TRUE(allot.ParseFromString(bytesFromHex("1a 01 61 10 03 1a 01 62")));
    ASSERT_EQ(allot.domains_size(), 2);
    EXPECT_EQ(allot.domains(0), "a");
    EXPECT_EQ(allot.domains(1), "b");
}

struct MalformedCase {
    const char* name;
    const char* hex;
};

// In the rows starting 08 01, ret is set and is all this reply requires, so the bytes after it
// cause the failure. A tag of 00 means field number 0, which is illegal; 0c ends a group that was
// never opened; 08 ff promises another varint byte; 12 05 announces five bytes where two follow;
// ff ff ff ff 07 is a length of 2147483647.
const MalformedCase kMalformedCases[] = {
    {"ZeroTagBeforeTheEnd", "08 01 00 10 05"},
    {"ZeroTagAtTheEnd", "08 01 00"},
    {"EndGroupTag", "08 01 0c"},
    {"TruncatedVarint", "08 ff"},
    {"TruncatedLength", "12 05 08 05"},
    {"LengthBeyondInput", "08 01 1a ff ff ff ff 07"},
};

void PrintTo(const MalformedCase& c, std::ostream* os)
{
    *os << c.name;
}

class MalformedBytes : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedBytes, FailToParse)
{
    app::GetUserVPNStatusResponse reply;
    EXPECT_FALSE(reply.ParseFromString(bytesFromHex(GetParam().hex)));
}

INSTANTIATE_TEST_SUITE_P(Replies, MalformedBytes, testing::ValuesIn(kMalformedCases),
                         [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST(UndeclaredFields, SurviveAndFollowTheDeclaredFields)
{
    const std::string received = bytesFromHex(
        "48 2a"                            // field 9, varint: undeclared
        " 08 00"                           // ret 0
        " 7a 03 61 62 63"                  // field 15, length-delimited: undeclared
        " 12 09 08 05 a0 01 07 20 01 28 09"  // status, holding undeclared field 20
    );
    app::GetUserVPNStatusResponse reply;
    ASSERT_TRUE(reply.ParseFromString(received));
    EXPECT_EQ(reply.status().expire(), 9);
    // Unknown fields are written after the known ones at each level, in order of arrival. Inside
    // status, a0 01 07 (tag 160 = 20 << 3, value 7) moves behind expire and the length stays 09;
    // at the top, fields 9 and 15 follow status.
    EXPECT_EQ(toHex(serializeMessage(reply)),
              "08 00 12 09 08 05 20 01 28 09 a0 01 07 48 2a 7a 03 61 62 63");
}

TEST(UndeclaredFields, DeclaredNumberWithOtherWireTypeIsKeptAsUndeclared)
{
    // uid (field 3, int64) arriving length-delimited.
    const std::string received = bytesFromHex("1a 02 41 42");
    app::GetVPNConfigRequest request;
    // 1a is field 3 with wire type 2, where int64 uses type 0. The parser keeps such a field as
    // unknown instead of failing, and this message requires nothing, so the parse succeeds.
    ASSERT_TRUE(request.ParseFromString(received));
    EXPECT_FALSE(request.has_uid());
    EXPECT_EQ(toHex(serializeMessage(request)), toHex(received));
}

TEST(Strings, InvalidUtf8PassesBothWays)
{
    const std::string received = bytesFromHex("0a 02 ff fe 12 00");
    app::VPNEmailActivateRequest request;
    // proto2 string fields aren't rejected for bad UTF-8. 12 00 is field 2 with length 0; it is
    // written back because presence, not the value, decides.
    ASSERT_TRUE(request.ParseFromString(received));
    EXPECT_EQ(request.account(), "\xff\xfe");
    EXPECT_EQ(serializeMessage(request), received);
}

}  // namespace
