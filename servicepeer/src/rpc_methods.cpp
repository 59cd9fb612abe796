/*
 * Turns a method name and serialized protobuf request bytes into serialized reply bytes.
 * runServiceMethod looks the name up in a static table and calls the matching function, which
 * parses the parameter, asks the AccountStore and copies the answer into a response message. Two
 * result codes travel separately: the ServiceResult's ret tells whether the parameter could be
 * read, while an outcome such as a refused login goes in the response message's own ret. The
 * functions keep no state between calls; what they read or change lives in the store.
 */
#include "rpc_methods.h"

#include <functional>
#include <map>

#include "account.pb.h"
#include "allot.pb.h"
#include "appconfig.pb.h"
#include "charge.pb.h"
#include "message_bytes.h"
#include "servicepeer/rpc_service.h"
#include "signup.pb.h"

namespace servicepeer {

namespace {

using Method = std::function<ServiceResult(AccountStore& store, const MethodRequest& request)>;

// Given when the parameter does not parse. The data stays empty, so the caller has only the code
// and no response message to unpack.
ServiceResult badRequest() { return ServiceResult{kRetBadRequest, std::string()}; }

// kRetOk says only that there is a message to read. A login the store refused also leaves through
// here, with the refusal in the message's ret, so the two codes can differ.
ServiceResult reply(const google::protobuf::MessageLite& message) {
  return ServiceResult{kRetOk, serializeMessage(message)};
}

// Shared by both logins, the anonymous registration and the status lookup, so a field added here
// shows up in each of them. The password is left out; activeAnonymous adds it on its own.
void fillStatus(app::UserVPNStatusPB* status, const UserAccount& account) {
  status->set_uid(account.uid);
  status->set_token(account.token);
  status->set_int32_4(account.int32_4);
  status->set_expire(account.expire);
}

void fillCluster(app::AllotedCluster* out, const ClusterEntry& cluster) {
  out->set_name(cluster.name);
  out->set_string_3(cluster.string3);
  out->set_string_4(cluster.string4);
  for (const ServerAddress& address : cluster.addresses) {
    app::AllotedAddress* a = out->add_addresses();
    a->set_ip(address.ip);
    // Each optional value is set only when the store holds one. The test is for presence, not for
    // non-zero, so a held 0 is still written, while an absent port leaves the field unset.
    if (address.tcpport) a->set_tcpport(*address.tcpport);
    if (address.udpport) a->set_udpport(*address.udpport);
    if (address.udpportstart) a->set_udpportstart(*address.udpportstart);
    if (address.udpportend) a->set_udpportend(*address.udpportend);
  }
  if (cluster.freeuse) out->set_freeuse(*cluster.freeuse);
  if (cluster.clusterid) out->set_clusterid(*cluster.clusterid);
  if (cluster.showname) out->set_showname(*cluster.showname);
  if (cluster.tunsockport) out->set_tunsockport(*cluster.tunsockport);
  if (cluster.socks5port) out->set_socks5port(*cluster.socks5port);
  if (cluster.domain) out->set_domain(*cluster.domain);
}

ServiceResult loginByEmail(AccountStore& store, const MethodRequest& request) {
  app::VPNEmailActivateRequest in;
  if (!in.ParseFromString(request.param)) return badRequest();
  LoginOutcome outcome = store.loginByEmail(in.account(), in.password());
  app::VPNEmailLoginResponse out;
  out.set_ret(outcome.ret);
  // The status goes out only on success. On any other code the account in the outcome is not used,
  // and the client gets the ret without a uid or token.
  if (outcome.ret == kRetOk) fillStatus(out.mutable_status(), outcome.account);
  if (outcome.ret == kRetFrozen) out.set_frozen_seconds(outcome.frozenSeconds);
  return reply(out);
}

ServiceResult loginByUid(AccountStore& store, const MethodRequest& request) {
  // The request type is the one the email login parses; here its account field is handed to the
  // store as the uid.
  app::VPNEmailActivateRequest in;
  if (!in.ParseFromString(request.param)) return badRequest();
  LoginOutcome outcome = store.loginByUid(in.account(), in.password());
  app::VPNLoginByUidResponse out;
  out.set_ret(outcome.ret);
  if (outcome.ret == kRetOk) fillStatus(out.mutable_status(), outcome.account);
  return reply(out);
}

ServiceResult activeAnonymous(AccountStore& store, const MethodRequest& request) {
  app::AnonymousRegistRequest in;
  if (!in.ParseFromString(request.param)) return badRequest();
  // The account is registered for the device id that came with the call, not for anything in the
  // parsed message. Parsing serves only to refuse malformed bytes.
  LoginOutcome outcome = store.registerAnonymous(request.deviceId, request.now);
  app::AnonymousRegistResponse out;
  out.set_ret(outcome.ret);
  if (outcome.ret == kRetOk) {
    fillStatus(out.mutable_status(), outcome.account);
    // The client sent no password, so this reply tells it which one the account has.
    out.set_password(outcome.account.password);
  }
  return reply(out);
}

ServiceResult getUserStatus(AccountStore& store, const MethodRequest& request) {
  app::GetUserVPNStatusRequest in;
  if (!in.ParseFromString(request.param)) return badRequest();
  std::optional<UserAccount> user = store.findUser(in.uid());
  app::GetUserVPNStatusResponse out;
  // An unknown uid is still a readable request: the ServiceResult has kRetOk and the message
  // inside it carries kRetNoAccount without a status.
  out.set_ret(user ? kRetOk : kRetNoAccount);
  if (user) fillStatus(out.mutable_status(), *user);
  return reply(out);
}

// Sections come back when the service holds a newer version than the client
// says it has; sections the client did not ask about come back as well.
ServiceResult getAppConfig(AccountStore& store, const MethodRequest& request) {
  app::GetVPNConfigRequest in;
  if (!in.ParseFromString(request.param)) return badRequest();
  // Section name to the version the client says it holds. If a section is named twice, the later
  // entry wins.
  std::map<std::string, int32_t> held;
  for (const app::VPNConfigMetaPB& meta : in.metas()) held[meta.section()] = meta.version();
  app::GetVPNConfigResponse out;
  out.set_ret(kRetOk);
  for (const ConfigSection& section : store.configSections()) {
    auto it = held.find(section.section);
    // With version 5 held, a section at 5 or 4 is skipped and one at 6 is sent. A section missing
    // from the map is sent whatever its version.
    if (it != held.end() && it->second >= section.version) continue;
    app::VPNConfigDataPB* data = out.add_datas();
    data->set_version(section.version);
    data->set_section(section.section);
    data->set_content(section.content);
  }
  // Set even when no section was newer, so a reply without datas still carries the stamp.
  out.set_string_5(store.configStamp());
  return reply(out);
}

ServiceResult getChargeProductList(AccountStore& store, const MethodRequest& request) {
  app::GetVPNProductListRequest in;
  if (!in.ParseFromString(request.param)) return badRequest();
  app::GetVPNProductListResponse out;
  out.set_ret(kRetOk);
  for (const ProductEntry& product : store.products()) {
    app::VPNProductPB* p = out.add_products();
    p->set_productid(product.productId);
    p->set_duration(product.duration);
    p->set_price(product.price);
    if (product.productName) p->set_productname(*product.productName);
    if (product.durationType) p->set_durationtype(*product.durationType);
  }
  return reply(out);
}

ServiceResult getClusterRegions(AccountStore& store, const MethodRequest& request) {
  app::GetClusterRegionsRequest in;
  if (!in.ParseFromString(request.param)) return badRequest();
  std::vector<RegionEntry> regions;
  app::GetClusterRegionsResponse out;
  // A false from the store ends in kRetNoAccount with no sections. A true with an empty list gives
  // kRetOk and no sections, so the client can tell the two apart.
  if (!store.regions(in.section(), regions)) {
    out.set_ret(kRetNoAccount);
    return reply(out);
  }
  out.set_ret(kRetOk);
  for (const RegionEntry& region : regions) {
    app::SectionRegion* r = out.add_sections();
    r->set_region(region.region);
    for (const ClusterEntry& cluster : region.clusters) fillCluster(r->add_clusters(), cluster);
  }
  return reply(out);
}

ServiceResult allot(AccountStore& store, const MethodRequest& request) {
  app::AllotRequest in;
  if (!in.ParseFromString(request.param)) return badRequest();
  // The repeated field is copied in order, duplicates included, into the container the store
  // takes. An empty list is passed on as well, leaving the store to decide what it yields.
  std::vector<std::string> domains(in.domains().begin(), in.domains().end());
  app::AllotResponse out;
  out.set_ret(kRetOk);
  for (const AllotEntry& entry : store.allot(domains)) {
    app::AllotItem* item = out.add_items();
    item->set_domain(entry.domain);
    for (const ClusterEntry& cluster : entry.clusters) fillCluster(item->add_clusters(), cluster);
  }
  return reply(out);
}

// Built on the first call and const afterwards; C++ makes that initialisation thread-safe, so
// concurrent calls may search it without a lock. Names match exactly, case included:
// charge.getChargeProductList has a small g where the other getters have a capital. A new method
// needs a function with the Method signature and an entry here.
const std::map<std::string, Method>& methodTable() {
  static const std::map<std::string, Method> table = {
      {"signup.LoginByEmail", loginByEmail},
      {"signup.LoginByUid", loginByUid},
      {"signup.ActiveAnonymous", activeAnonymous},
      {"account.GetUserStatus", getUserStatus},
      {"config.GetAppConfig", getAppConfig},
      {"charge.getChargeProductList", getChargeProductList},
      {"allot.GetClusterRegions", getClusterRegions},
      {"allot.Allot", allot},
  };
  return table;
}

}  // namespace

// On an unknown name result is left untouched, so the caller must look at the return value before
// reading it.
bool runServiceMethod(AccountStore& store, const MethodRequest& request, ServiceResult& result) {
  auto it = methodTable().find(request.method);
  if (it == methodTable().end()) return false;
  result = it->second(store, request);
  return true;
}

}  // namespace servicepeer
