// Cross-checks with the protocol compiler: the request and reply of every
// method, as the client and the service fill them, encoded by the generated
// code and decoded by protoc from the schema files, and the other way round.
#include <gtest/gtest.h>

#include <functional>

#include "account.pb.h"
#include "allot.pb.h"
#include "appconfig.pb.h"
#include "charge.pb.h"
#include "message_bytes.h"
#include "protoc_tool.h"
#include "rpcproxy.pb.h"
#include "sample_messages.h"
#include "signup.pb.h"
#include "udplogin.pb.h"

namespace {

using com::kiv::im::proto::DevUserLoginRequest;
using com::kiv::im::proto::DevUserLoginResponse;
using com::kiv::rpcproxy::proto::RpcProxyRequest;
using com::kiv::rpcproxy::proto::RpcProxyResponse;

// One row of the decode table: the builder yields the wire bytes, protoc decodes them as fullType,
// and its output must equal text. The type name carries its package, as protoc's --decode option
// needs, while schemaFile is a bare file name that protocDecode looks up in the schema
// directories.
struct DecodeCase {
    const char* name;
    const char* fullType;
    const char* schemaFile;
    // A callable rather than finished bytes, so a message is built when its test runs and not
    // while the static table is being initialised.
    std::function<std::string()> bytes;
    // Compared character by character with protoc's output, so the two-space indents, the order by
    // field number, the octal escapes and the final newline all count.
    std::string text;
};

// Turns a lambda that fills a message into a builder returning its wire bytes. Callers must name
// Message, because it cannot be deduced from a generic lambda; converting that lambda to the
// std::function parameter then fixes its auto& to Message&.
template <typename Message>
std::function<std::string()> built(std::function<void(Message&)> fill)
{
    // The filler is captured by copy because the parameter is gone once built returns. A new
    // Message per call keeps repeated elements from piling up between calls.
    return [fill] {
        Message message;
        fill(message);
        return serializeMessage(message);
    };
}

// The text of fillClientInfo's message, already indented by two spaces because it is spliced
// between the braces of a client_info block. The lines follow the field numbers, so platform comes
// last although the helper sets it first.
const char* const kClientInfoText =
    "  deviceId: \"0123abcd\"\n"
    "  app_version: \"1.0.0\"\n"
    "  os_version: \"10.0\"\n"
    "  int32_4: 21\n"
    "  int32_5: 3\n"
    "  country: \"cn\"\n"
    "  device_type: \"PC\"\n"
    "  platform: \"WIN\"\n";

// Matches fillStatus called with 42 and 1700000000; the token and int32_4 values come from inside
// that helper. These strings are initialised in order of definition, so they have to stay above
// kDecodeCases, which copies them.
const std::string kStatusText =
    "status {\n"
    "  uid: 42\n"
    "  token: \"tok\"\n"
    "  int32_4: 1\n"
    "  expire: 1700000000\n"
    "}\n";

// The two param bytes 0x10 0x05 appear as the octal escapes \020 and \005, with the backslashes
// doubled for C++. The first literal is wrapped in std::string because two character pointers
// cannot be added.
const std::string kEnvelopeText = std::string("uid: 42\n"
                                              "token: \"tok\"\n"
                                              "method: \"account.GetUserStatus\"\n"
                                              "param: \"\\020\\005\"\n"
                                              "client_info {\n") +
                                  kClientInfoText + "}\n";

// seq closes the text although it is a plain number after a nested block: the order is by field
// number, and client_info is 3 while seq is 4.
const std::string kLoginText = std::string("uid: 42\n"
                                           "token: \"tok\"\n"
                                           "client_info {\n") +
                               kClientInfoText + "}\nseq: 1700000000123\n";

// The cluster is what fillCluster produces, with a single UDP port. Fields that were never set,
// such as tcpport, leave no line in the text.
const std::string kRegionsText = "ret: 0\n"
                                 "sections {\n"
                                 "  region: \"Europe\"\n"
                                 "  clusters {\n"
                                 "    name: \"de1\"\n"
                                 "    addresses {\n"
                                 "      ip: \"192.0.2.1\"\n"
                                 "      udpport: 443\n"
                                 "    }\n"
                                 "    string_3: \"s3\"\n"
                                 "    string_4: \"s4\"\n"
                                 "  }\n"
                                 "}\n";

// Holds the same cluster as kRegionsText, but under items with a domain instead of sections with a
// region, so a changed value in fillCluster must be carried into both.
const std::string kAllotText = "ret: 0\n"
                               "items {\n"
                               "  domain: \"rpc.example.test\"\n"
                               "  clusters {\n"
                               "    name: \"de1\"\n"
                               "    addresses {\n"
                               "      ip: \"192.0.2.1\"\n"
                               "      udpport: 443\n"
                               "    }\n"
                               "    string_3: \"s3\"\n"
                               "    string_4: \"s4\"\n"
                               "  }\n"
                               "}\n";

// The first column becomes part of the gtest name, so it must be unique and made of letters and
// digits. Several fillers set fields out of number order while the text stays in it. The user id
// 0x8000000000000001 is 2^63 + 1; in a signed 64-bit field it reads as 2^63 + 1 - 2^64, hence the
// expected -9223372036854775807.
const DecodeCase kDecodeCases[] = {
    {"LoginByEmailRequest", "app.VPNEmailActivateRequest", "signup.proto",
     built<app::VPNEmailActivateRequest>([](auto& m) {
         m.set_account("a@b.de");
         // Setting an empty string still marks the field as present, so protoc prints a password
         // line with empty quotes instead of leaving it out.
         m.set_password("");
     }),
     "account: \"a@b.de\"\npassword: \"\"\n"},
    {"LoginByEmailReply", "app.VPNEmailLoginResponse", "signup.proto",
     built<app::VPNEmailLoginResponse>([](auto& m) {
         m.set_ret(0);
         fillStatus(m.mutable_status(), 42, 1700000000);
     }),
     "ret: 0\n" + kStatusText},
    {"LoginByUidReply", "app.VPNLoginByUidResponse", "signup.proto",
     built<app::VPNLoginByUidResponse>([](auto& m) { m.set_ret(-2); }), "ret: -2\n"},
    {"ActiveAnonymousRequest", "app.AnonymousRegistRequest", "signup.proto",
     built<app::AnonymousRegistRequest>([](auto& m) { m.set_holder(1); }), "holder: 1\n"},
    {"ActiveAnonymousReply", "app.AnonymousRegistResponse", "signup.proto",
     built<app::AnonymousRegistResponse>([](auto& m) {
         // Set as password, status, ret, yet expected as ret, status, password: the order of
         // setter calls must not reach the wire.
         m.set_password("pw");
         fillStatus(m.mutable_status(), 42, 1700000000);
         m.set_ret(0);
     }),
     "ret: 0\n" + kStatusText + "password: \"pw\"\n"},
    {"GetUserStatusRequest", "app.GetUserVPNStatusRequest", "account.proto",
     built<app::GetUserVPNStatusRequest>([](auto& m) { m.set_uid(static_cast<int64_t>(0x8000000000000001ull)); }),
     "uid: -9223372036854775807\n"},
    {"GetUserStatusReply", "app.GetUserVPNStatusResponse", "account.proto",
     built<app::GetUserVPNStatusResponse>([](auto& m) {
         m.set_ret(0);
         fillStatus(m.mutable_status(), 42, 1700000000);
     }),
     "ret: 0\n" + kStatusText},
    {"GetAppConfigRequest", "app.GetVPNConfigRequest", "appconfig.proto",
     built<app::GetVPNConfigRequest>([](auto& m) {
         // An explicit zero counts as present and gives the line "uid: 0". It is set first but
         // printed after the metas, whose field number is lower.
         m.set_uid(0);
         // Counts up through the loop, so the three sections get versions 1, 2 and 3 and a swapped
         // or lost element would show in the text.
         int version = 1;
         for (const char* section : {"clustername", "win.update", "vpnconfig"}) {
             app::VPNConfigMetaPB* meta = m.add_metas();
             meta->set_section(section);
             meta->set_version(version++);
         }
     }),
     "metas {\n  section: \"clustername\"\n  version: 1\n}\n"
     "metas {\n  section: \"win.update\"\n  version: 2\n}\n"
     "metas {\n  section: \"vpnconfig\"\n  version: 3\n}\n"
     "uid: 0\n"},
    {"GetAppConfigReply", "app.GetVPNConfigResponse", "appconfig.proto",
     built<app::GetVPNConfigResponse>([](auto& m) {
         m.set_ret(0);
         // Present but empty, so the expected text ends with a string_5 line holding empty quotes.
         m.set_string_5("");
         app::VPNConfigDataPB* data = m.add_datas();
         data->set_version(2);
         data->set_section("vpnconfig");
         // The line break inside the value is printed by protoc as the escape \n, which keeps the
         // content on one line of the text.
         data->set_content("a=b\nc=d");
     }),
     "ret: 0\ndatas {\n  version: 2\n  section: \"vpnconfig\"\n  content: \"a=b\\nc=d\"\n}\nstring_5: \"\"\n"},
    {"GetProductListRequest", "app.GetVPNProductListRequest", "charge.proto",
     built<app::GetVPNProductListRequest>([](auto& m) {
         m.set_uid(7);
         m.set_int32_3(0);
     }),
     "uid: 7\nint32_3: 0\n"},
    {"GetProductListReply", "app.GetVPNProductListResponse", "charge.proto",
     built<app::GetVPNProductListResponse>([](auto& m) {
         m.set_ret(0);
         app::VPNProductPB* product = m.add_products();
         // The product is filled from its highest field number used here down to its lowest, the
         // reverse of the expected text.
         product->set_durationtype(1);
         product->set_productname("Monthly");
         product->set_price(999);
         product->set_duration(30);
         product->set_productid("month");
     }),
     "ret: 0\nproducts {\n  productId: \"month\"\n  duration: 30\n  price: 999\n"
     "  productName: \"Monthly\"\n  durationType: 1\n}\n"},
    {"GetClusterRegionsRequest", "app.GetClusterRegionsRequest", "allot.proto",
     built<app::GetClusterRegionsRequest>([](auto& m) { m.set_section("rpc.example.test"); }),
     "section: \"rpc.example.test\"\n"},
    {"GetClusterRegionsReply", "app.GetClusterRegionsResponse", "allot.proto",
     built<app::GetClusterRegionsResponse>([](auto& m) {
         m.set_ret(0);
         app::SectionRegion* region = m.add_sections();
         region->set_region("Europe");
         fillCluster(region->add_clusters(), "de1", "192.0.2.1", 443);
     }),
     kRegionsText},
    {"AllotRequest", "app.AllotRequest", "allot.proto",
     built<app::AllotRequest>([](auto& m) {
         // Added before uid but expected after it, since domains has the higher field number.
         m.add_domains("rpc.example.test");
         m.set_uid(9);
     }),
     "uid: 9\ndomains: \"rpc.example.test\"\n"},
    {"AllotReply", "app.AllotResponse", "allot.proto",
     built<app::AllotResponse>([](auto& m) {
         m.set_ret(0);
         app::AllotItem* item = m.add_items();
         item->set_domain("rpc.example.test");
         fillCluster(item->add_clusters(), "de1", "192.0.2.1", 443);
     }),
     kAllotText},
    {"ProxyEnvelope", "com.kiv.rpcproxy.proto.RpcProxyRequest", "rpcproxy.proto",
     built<RpcProxyRequest>([](auto& m) {
         fillClientInfo(m.mutable_client_info());
         // These are the bytes that a GetUserVPNStatusRequest with uid 5 serialises to, so the
         // envelope carries a real nested request as opaque bytes.
         m.set_param(std::string("\x10\x05", 2));
         m.set_method("account.GetUserStatus");
         m.set_token("tok");
         m.set_uid(42);
     }),
     kEnvelopeText},
    {"ProxyReplyFailure", "com.kiv.rpcproxy.proto.RpcProxyResponse", "rpcproxy.proto",
     built<RpcProxyResponse>([](auto& m) { m.set_ret(-1); }), "ret: -1\n"},
    {"ProxyReplySuccess", "com.kiv.rpcproxy.proto.RpcProxyResponse", "rpcproxy.proto",
     built<RpcProxyResponse>([](auto& m) {
         m.set_ret(0);
         // The explicit length is needed because the second byte is zero: built from the bare
         // literal, the string would stop there and hold one byte instead of two.
         m.set_data(std::string("\x08\x00", 2));
     }),
     "ret: 0\ndata: \"\\010\\000\"\n"},
    {"AccessLoginRequest", "com.kiv.im.proto.DevUserLoginRequest", "udplogin.proto",
     built<DevUserLoginRequest>([](auto& m) {
         m.set_uid(42);
         m.set_token("tok");
         fillClientInfo(m.mutable_client_info());
         // Too large for 32 bits, so a seq field narrowed in either the schema or the generated
         // class would change the printed number.
         m.set_seq(1700000000123);
     }),
     kLoginText},
    {"AccessLoginReply", "com.kiv.im.proto.DevUserLoginResponse", "udplogin.proto",
     built<DevUserLoginResponse>([](auto& m) {
         m.set_ret(0);
         m.set_extradata(std::string("\x01\x02", 2));
         m.set_ipcountry("de");
         m.set_externip("198.51.100.7");
         m.set_accesssrv("192.0.2.1");
     }),
     "ret: 0\naccessSrv: \"192.0.2.1\"\nexternIP: \"198.51.100.7\"\nipCountry: \"de\"\n"
     "extraData: \"\\001\\002\"\n"},
    {"UndeclaredFieldKeptOnResend", "app.GetVPNConfigRequest", "appconfig.proto",
     [] {
         // Written without built because the message comes from parsing, not from setters. Tag
         // 0x18 is field 3 as a varint and 0x48 is field 9 as a varint, with 0x2a giving 42.
         app::GetVPNConfigRequest request;
         // uid 1, then field 9 = 42 that the schema does not declare
         request.ParseFromString(std::string("\x18\x01\x48\x2a", 4));
         // The generated class keeps the undeclared field and writes it out again. protoc does not
         // know its name either, so it prints the bare number 9.
         return serializeMessage(request);
     },
     "uid: 1\n9: 42\n"},
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of DecodeCase.
// Without it a failing test would dump the raw bytes of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProtocDecode : public testing::TestWithParam<DecodeCase> {};

// Checks the direction from generated code to protoc. The exit code is asserted first because the
// output says nothing useful if protoc did not run to its end.
TEST_P(ProtocDecode, GeneratedBytesDecodeToExpectedText)
{
    const DecodeCase& c = GetParam();
    ProtocRun run = protocDecode(c.fullType, c.schemaFile, c.bytes());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // protoc only warns about a missing required field and still exits with 0, so an empty error
    // stream is what shows that the message was complete.
    EXPECT_EQ(run.err, "") << "every required field must be present";
    EXPECT_EQ(run.out, c.text);
}

// The last argument names each test after its row, giving for example
// Methods/ProtocDecode.GeneratedBytesDecodeToExpectedText/AllotReply instead of an index.
INSTANTIATE_TEST_SUITE_P(Methods, ProtocDecode, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// Confirms the protoc behaviour that the empty-stderr check in ProtocDecode relies on: an unset
// uid serialises to no bytes, and protoc accepts that with exit code 0 but names the field in a
// warning.
TEST(ProtocDecodeMissing, RequestWithoutRequiredFieldIsFlagged)
{
    ProtocRun run = protocDecode("app.GetUserVPNStatusRequest", "account.proto",
                                 serializeMessage(app::GetUserVPNStatusRequest()));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("missing required fields"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("uid"), std::string::npos) << run.err;
}

// Checks the other direction: protoc turns text into bytes and the generated classes read them.
// string_3 and string_4 are given as empty strings because they are required, and being present is
// enough.
TEST(ProtocEncode, ReplyTextParsesIntoGeneratedClasses)
{
    ProtocRun run = protocEncode("app.GetClusterRegionsResponse", "allot.proto",
                                 "ret: 0 sections { region: \"Asia\" clusters { name: \"sg1\" string_3: \"\" "
                                 "string_4: \"\" freeuse: true clusterid: 12 showname: \"Singapore\" "
                                 "tunsockport: 8443 socks5port: 1080 domain: \"sg.example.test\" "
                                 "addresses { ip: \"203.0.113.5\" tcpport: 443 udpportstart: 5000 udpportend: 5100 } } }");
    ASSERT_EQ(run.exitCode, 0) << run.err;

    app::GetClusterRegionsResponse reply;
    // Also fails when a required field is absent, so success here means that the nested cluster is
    // complete too.
    ASSERT_TRUE(reply.ParseFromString(run.out));
    // The sizes are asserted, not just expected, because the indexed reads below are only valid if
    // the element exists.
    ASSERT_EQ(reply.sections_size(), 1);
    ASSERT_EQ(reply.sections(0).clusters_size(), 1);
    const app::AllotedCluster& cluster = reply.sections(0).clusters(0);
    EXPECT_EQ(cluster.name(), "sg1");
    EXPECT_TRUE(cluster.freeuse());
    EXPECT_EQ(cluster.clusterid(), 12);
    EXPECT_EQ(cluster.showname(), "Singapore");
    EXPECT_EQ(cluster.tunsockport(), 8443);
    EXPECT_EQ(cluster.socks5port(), 1080);
    EXPECT_EQ(cluster.domain(), "sg.example.test");
    ASSERT_EQ(cluster.addresses_size(), 1);
    const app::AllotedAddress& address = cluster.addresses(0);
    EXPECT_EQ(address.ip(), "203.0.113.5");
    // The address has a TCP port and a UDP range but no single udpport. The has_ calls tell a
    // field that was never sent from one sent as zero.
    EXPECT_TRUE(address.has_tcpport());
    EXPECT_FALSE(address.has_udpport());
    EXPECT_EQ(address.udpportstart(), 5000);
    EXPECT_EQ(address.udpportend(), 5100);
}

// The cluster lacks string_3, while string_4 is there but empty. protoc still encodes it and only
// warns, whereas the generated parser refuses the bytes, since its check for required fields goes
// down into nested messages.
TEST(ProtocEncode, ReplyWithIncompleteClusterFailsToParse)
{
    ProtocRun run = protocEncode("app.GetClusterRegionsResponse", "allot.proto",
                                 "ret: 0 sections { region: \"Asia\" clusters { name: \"sg1\" string_4: \"\" } }");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("string_3"), std::string::npos) << run.err;

    app::GetClusterRegionsResponse reply;
    EXPECT_FALSE(reply.ParseFromString(run.out));
}

}  // namespace
