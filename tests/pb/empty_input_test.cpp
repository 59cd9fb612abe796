// Every message of the nine schema files by its full type name, and the one
// input that separates the messages with required fields from the others:
// an empty byte string.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "account.pb.h"
#include "allot.pb.h"
#include "appconfig.pb.h"
#include "charge.pb.h"
#include "imcommdata.pb.h"
#include "rpcproxy.pb.h"
#include "signup.pb.h"
#include "udplogin.pb.h"
#include "userdata.pb.h"

namespace {

// One row of the table below: a message type's expected full name, its shared default instance and
// whether an empty parse must fail. The row owns nothing; both pointers refer to static data, so
// rows can be copied into test parameters.
struct MessageEntry {
    const char* fullName;
    const google::protobuf::MessageLite* prototype;
    bool hasRequiredFields;
};

// Message can't be deduced from the arguments, so each row names it, and the compiler can't tell
// whether the string beside it matches; the test of full names checks that. The default of true
// suits all but four of the 62 rows.
template <typename Message>
MessageEntry entry(const char* fullName, bool hasRequiredFields = true)
{
    return {fullName, &Message::default_instance(), hasRequiredFields};
}

namespace im = com::kiv::im::proto;
namespace rpc = com::kiv::rpcproxy::proto;

// A new message needs a row here, the right flag and a new count in the test below. The flag
// covers the message's own required fields only: an empty input holds no sub-messages, so
// GetVPNConfigRequest has false even though an element of its metas can be incomplete.
const MessageEntry kAllMessages[] = {
    // userdata.proto
    entry<app::UserVPNStatusPB>("app.UserVPNStatusPB"),
    // signup.proto
    entry<app::VPNEmailActivateRequest>("app.VPNEmailActivateRequest"),
    entry<app::VPNEmailActivateResponse>("app.VPNEmailActivateResponse"),
    entry<app::VPNEmailActivate2Request>("app.VPNEmailActivate2Request"),
    entry<app::VPNEmailActivate2Response>("app.VPNEmailActivate2Response"),
    entry<app::VPNEmailActConfirmRequest>("app.VPNEmailActConfirmRequest"),
    entry<app::VPNEmailActConfirmResponse>("app.VPNEmailActConfirmResponse"),
    entry<app::AnonymousRegistRequest>("app.AnonymousRegistRequest"),
    entry<app::AnonymousRegistResponse>("app.AnonymousRegistResponse"),
    entry<app::VPNLoginByUidRequest>("app.VPNLoginByUidRequest"),
    entry<app::VPNLoginByUidResponse>("app.VPNLoginByUidResponse"),
    entry<app::VPNEmailLoginRequest>("app.VPNEmailLoginRequest"),
    entry<app::VPNEmailLoginResponse>("app.VPNEmailLoginResponse"),
    entry<app::VPNPasswordForgetRequest>("app.VPNPasswordForgetRequest"),
    entry<app::VPNPasswordForgetResponse>("app.VPNPasswordForgetResponse"),
    entry<app::VPNPasswordResetRequest>("app.VPNPasswordResetRequest"),
    entry<app::VPNPasswordResetResponse>("app.VPNPasswordResetResponse"),
    // account.proto
    entry<app::GetUserVPNStatusRequest>("app.GetUserVPNStatusRequest"),
    entry<app::GetUserVPNStatusResponse>("app.GetUserVPNStatusResponse"),
    entry<app::UploadPushTokenRequest>("app.UploadPushTokenRequest"),
    entry<app::UploadPushTokenResponse>("app.UploadPushTokenResponse"),
    entry<app::BindVPNEmailRequest>("app.BindVPNEmailRequest"),
    entry<app::BindVPNEmailResponse>("app.BindVPNEmailResponse"),
    entry<app::SignRequest>("app.SignRequest"),
    entry<app::SignResponse>("app.SignResponse"),
    // appconfig.proto
    entry<app::VPNConfigMetaPB>("app.VPNConfigMetaPB"),
    entry<app::VPNConfigDataPB>("app.VPNConfigDataPB"),
    entry<app::GetVPNConfigRequest>("app.GetVPNConfigRequest", false),
    entry<app::GetVPNConfigResponse>("app.GetVPNConfigResponse"),
    // charge.proto
    entry<app::VPNProductPB>("app.VPNProductPB"),
    entry<app::GetVPNProductListRequest>("app.GetVPNProductListRequest"),
    entry<app::GetVPNProductListResponse>("app.GetVPNProductListResponse"),
    entry<app::VerifyAppleOrderRequest>("app.VerifyAppleOrderRequest"),
    entry<app::VerifyAppleOrderResponse>("app.VerifyAppleOrderResponse"),
    entry<app::AppleOrder>("app.AppleOrder"),
    entry<app::GetAppleOrderHistoryRequest>("app.GetAppleOrderHistoryRequest"),
    entry<app::GetAppleOrderHistoryResponse>("app.GetAppleOrderHistoryResponse"),
    // allot.proto
    entry<app::AllotedCluster>("app.AllotedCluster"),
    entry<app::AllotedAddress>("app.AllotedAddress"),
    entry<app::AllotItem>("app.AllotItem"),
    entry<app::AllotRequest>("app.AllotRequest", false),
    entry<app::AllotResponse>("app.AllotResponse"),
    entry<app::SectionRegion>("app.SectionRegion"),
    entry<app::GetClusterRegionsRequest>("app.GetClusterRegionsRequest"),
    entry<app::GetClusterRegionsResponse>("app.GetClusterRegionsResponse"),
    entry<app::GetClustersByRegionRequest>("app.GetClustersByRegionRequest"),
    entry<app::GetClustersByRegionResponse>("app.GetClustersByRegionResponse"),
    // imcommdata.proto
    entry<im::MobRequestBaseInfo>("com.kiv.im.proto.MobRequestBaseInfo", false),
    entry<im::MobUserRequestBase>("com.kiv.im.proto.MobUserRequestBase"),
    entry<im::MobResponseBase>("com.kiv.im.proto.MobResponseBase"),
    entry<im::ClientInfo>("com.kiv.im.proto.ClientInfo"),
    entry<im::SwitchAccessNotify>("com.kiv.im.proto.SwitchAccessNotify", false),
    entry<im::PingServerNotify>("com.kiv.im.proto.PingServerNotify"),
    entry<im::UserAuthRequest>("com.kiv.im.proto.UserAuthRequest"),
    entry<im::UserAuthResponse>("com.kiv.im.proto.UserAuthResponse"),
    entry<im::ForceDisconnectNotify>("com.kiv.im.proto.ForceDisconnectNotify"),
    entry<im::UpgradeAppNotify>("com.kiv.im.proto.UpgradeAppNotify"),
    // rpcproxy.proto
    entry<rpc::RpcProxyRequest>("com.kiv.rpcproxy.proto.RpcProxyRequest"),
    entry<rpc::RpcProxyResponse>("com.kiv.rpcproxy.proto.RpcProxyResponse"),
    // udplogin.proto
    entry<im::DevUserLoginRequest>("com.kiv.im.proto.DevUserLoginRequest"),
    entry<im::DevUserLoginResponse>("com.kiv.im.proto.DevUserLoginResponse"),
    entry<im::DevLogoutNotify>("com.kiv.im.proto.DevLogoutNotify"),
};

TEST(AllMessages, SixtyTwoDistinctFullNames)
{
    std::set<std::string> names;
    for (const MessageEntry& e : kAllMessages) {
        // Catches a row whose template argument and string disagree, which the count alone would
        // miss.
        EXPECT_EQ(e.prototype->GetTypeName(), e.fullName);
        names.insert(e.fullName);
    }
    // The set drops duplicates: if one row repeated another's name, the size would be 61 although
    // the array still had 62 rows.
    EXPECT_EQ(names.size(), 62u);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MessageEntry. Without it a failure would show the struct as raw bytes, pointers included.
void PrintTo(const MessageEntry& c, std::ostream* os)
{
    *os << c.fullName;
}

class EmptyInput : public testing::TestWithParam<MessageEntry> {};

TEST_P(EmptyInput, ParsesOnlyWithoutRequiredFields)
{
    const MessageEntry& e = GetParam();
    // New() makes an empty message of the prototype's real type, and the caller owns it, hence the
    // unique_ptr. The prototype is const and shared, so it can't be the parse target itself.
    std::unique_ptr<google::protobuf::MessageLite> message(e.prototype->New());
    // No bytes means no field is set, and ParseFromString returns false when a required field is
    // unset. AllotRequest has the flag false, so true is expected; for AllotResponse it is the
    // reverse.
    EXPECT_EQ(message->ParseFromString(""), !e.hasRequiredFields);
}

INSTANTIATE_TEST_SUITE_P(AllMessages, EmptyInput, testing::ValuesIn(kAllMessages),
                         [](const testing::TestParamInfo<MessageEntry>& info) {
                             std::string name = info.param.fullName;
                             // Test names can't contain dots, so only the part after the last one
                             // is kept: com.kiv.im.proto.ClientInfo becomes ClientInfo. Short
                             // names must therefore be unique across packages. Without a dot,
                             // rfind gives npos, and npos + 1 wraps to 0, keeping the whole name.
                             return name.substr(name.rfind('.') + 1);
                         });

}  // namespace
