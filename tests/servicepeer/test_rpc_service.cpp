// The service methods behind "proxy", called without a network: envelopes
// in, replies out, and the faults a test can ask for.
#include <gtest/gtest.h>

#include "appconfig.pb.h"
#include "imcommdata.pb.h"
#include "charge.pb.h"
#include "message_bytes.h"
#include "rpcproxy.pb.h"
#include "servicepeer/rpc_service.h"
#include "signup.pb.h"

namespace {

using servicepeer::CallContext;
using servicepeer::CallReply;
using servicepeer::MethodFault;

// Googletest builds a new fixture for each test, so faults and recorded calls don't carry over
// from one to the next.
class RpcServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { store_.loadFile(std::string(HARLUNE_FIXTURE_DIR) + "/accounts.json"); }

  // Wraps the parameter in a proxy envelope and hands it straight to the service. A uid of 0
  // leaves the field unset, which the service records as having no uid.
  CallReply send(const std::string& method, const std::string& param, int64_t uid = 0) {
    com::kiv::rpcproxy::proto::RpcProxyRequest envelope;
    envelope.set_method(method);
    envelope.set_param(param);
    if (uid != 0) envelope.set_uid(uid);
    auto* info = envelope.mutable_client_info();
    info->set_deviceid("device-unit");
    info->set_app_version("1.0.0");
    info->set_os_version("6.2");
    info->set_int32_4(21);
    info->set_int32_5(3);
    return service_.handleProxy(CallContext(), serializeMessage(envelope));
  }

  // Uses EXPECT because ASSERT can't return from a function with a result. After a wrong kind or a
  // failed parse the test goes on with whatever the response holds.
  com::kiv::rpcproxy::proto::RpcProxyResponse envelopeOf(const CallReply& reply) {
    com::kiv::rpcproxy::proto::RpcProxyResponse response;
    EXPECT_EQ(reply.kind, CallReply::Kind::Response);
    EXPECT_TRUE(response.ParseFromString(reply.bytes));
    return response;
  }

  // Must stay declared before service_, whose initializer uses it.
  servicepeer::AccountStore store_;
  servicepeer::RpcService service_{store_};
};

TEST_F(RpcServiceTest, ConfigSectionsComeBackOnlyWhenNewerThanTheClientsVersion) {
  app::GetVPNConfigRequest request;
  // The client holds win.update at 1 and the service has 2, so that section comes back. Versions 4
  // and 9 of the other two are not behind the service's, so those are left out.
  const std::pair<const char*, int> held[] = {{"clustername", 4}, {"win.update", 1}, {"vpnconfig", 9}};
  for (const auto& h : held) {
    auto* meta = request.add_metas();
    meta->set_section(h.first);
    meta->set_version(h.second);
  }
  auto envelope = envelopeOf(send("config.GetAppConfig", serializeMessage(request)));
  EXPECT_EQ(envelope.ret(), 0);
  app::GetVPNConfigResponse config;
  ASSERT_TRUE(config.ParseFromString(envelope.data()));
  // Asserted because the entries are indexed below.
  ASSERT_EQ(config.datas_size(), 2);
  EXPECT_EQ(config.datas(0).section(), "win.update");
  EXPECT_EQ(config.datas(0).version(), 2);
  EXPECT_EQ(config.datas(1).section(), "mobile.notice");  // never asked about: always sent
  EXPECT_EQ(config.string_5(), "config-2024-05");
}

TEST_F(RpcServiceTest, UnknownMethodsBadRequestsAndBadEnvelopesAreAnsweredAsSuch) {
  // An unknown method still gets a normal response envelope, with the error in its ret code.
  EXPECT_EQ(envelopeOf(send("signup.Nothing", "")).ret(), servicepeer::kRetUnknownServiceMethod);
  // A login request without its password field does not parse.
  EXPECT_EQ(envelopeOf(send("signup.LoginByEmail", std::string("\x0a\x01x", 3))).ret(), servicepeer::kRetBadRequest);
  app::GetVPNProductListRequest products;
  products.set_uid(1);  // int32_3 missing
  EXPECT_EQ(envelopeOf(send("charge.getChargeProductList", serializeMessage(products))).ret(),
            servicepeer::kRetBadRequest);
  // Both bytes have the varint continuation bit set, so the first field tag never ends and the
  // envelope can't be parsed. The reply is then a Failure, not a response with a ret code.
  CallReply garbage = service_.handleProxy(CallContext(), "\xff\xff");
  EXPECT_EQ(garbage.kind, CallReply::Kind::Failure);
}

TEST_F(RpcServiceTest, FaultsChangeOnlyTheMethodTheyAreSetFor) {
  app::AnonymousRegistRequest anonymous;
  anonymous.set_holder(1);
  std::string param = serializeMessage(anonymous);

  service_.setMethodFault("signup.ActiveAnonymous", MethodFault::delay(750));
  CallReply delayed = send("signup.ActiveAnonymous", param);
  // The delay comes back as a number in the reply, beside an otherwise normal answer.
  EXPECT_EQ(delayed.delayMs, 750u);
  EXPECT_EQ(envelopeOf(delayed).ret(), 0);

  service_.setMethodFault("signup.ActiveAnonymous", MethodFault::refuse(42));
  auto refused = envelopeOf(send("signup.ActiveAnonymous", param));
  EXPECT_EQ(refused.ret(), 42);
  EXPECT_FALSE(refused.has_data());
  // Setting a fault replaces the method's previous one: the 750 ms delay is gone once the refusal
  // is set.
  EXPECT_EQ(send("signup.ActiveAnonymous", param).delayMs, 0u);

  service_.setMethodFault("signup.ActiveAnonymous", MethodFault::noAnswer());
  EXPECT_EQ(send("signup.ActiveAnonymous", param).kind, CallReply::Kind::None);
  service_.setMethodFault("signup.ActiveAnonymous", MethodFault::failurePacket("down"));
  CallReply failure = send("signup.ActiveAnonymous", param);
  EXPECT_EQ(failure.kind, CallReply::Kind::Failure);
  // A failure's bytes are the given text itself, not an envelope, so envelopeOf is not used here.
  EXPECT_EQ(failure.bytes, "down");
  service_.setMethodFault("signup.ActiveAnonymous", MethodFault::rawReply("raw"));
  EXPECT_EQ(send("signup.ActiveAnonymous", param).bytes, "raw");

  // The raw reply is still set for the other method. This one takes its normal path and rejects
  // the empty request.
  EXPECT_EQ(envelopeOf(send("charge.getChargeProductList", serializeMessage(app::GetVPNProductListRequest()))).ret(),
            servicepeer::kRetBadRequest);
  service_.clearFaults();
  EXPECT_EQ(envelopeOf(send("signup.ActiveAnonymous", param)).ret(), 0);

  std::vector<servicepeer::EnvelopeRecord> calls = service_.calls();
  // Calls with a fault are recorded too. ActiveAnonymous was sent once with the delay, twice
  // refused, once each for no answer, failure and raw reply, and once after clearing, which makes
  // 7. The product list call is the eighth.
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[0].deviceId, "device-unit");
  EXPECT_FALSE(calls[0].hasUid);
  EXPECT_EQ(service_.callCount("signup.ActiveAnonymous"), 7u);
}

}  // namespace
