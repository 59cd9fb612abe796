/*
 * Turns JSON text into the content that AccountStore serves. parseAccountFixture parses the text
 * and hands the root to one read function per top-level member, each filling its own part of a
 * single Content. They take their values through FixtureReader, whose getters return a checked
 * value or throw. The path in where grows by a step at each level, so an error deep in a list
 * still names its place. The first problem ends the load, and no partly filled Content is
 * returned.
 */
#include "account_fixture.h"

#include <json/json.h>

#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace servicepeer {

namespace {

// Its only state is the name of the source, which starts every message. Getters take in where the
// path of the object being read and append the key themselves.
class FixtureReader {
 public:
  explicit FixtureReader(std::string origin) : origin_(std::move(origin)) {}

  // Takes the complete path, unlike the getters, and never returns, so callers can convert a value
  // right after their check.
  [[noreturn]] void fail(const std::string& where, const std::string& problem) const {
    throw std::runtime_error(origin_ + ": " + where + ": " + problem);
  }

  // The reference points into the parsed document and is valid only while the caller's root lives.
  // The type check comes before find, because the library would report a number or string here
  // with an error that lacks the path.
  const Json::Value& member(const Json::Value& object, const char* key, const std::string& where) const {
    if (!object.isObject()) fail(where, "not an object");
    const Json::Value* value = object.find(key, key + std::char_traits<char>::length(key));
    if (value == nullptr) fail(where + "." + key, "missing");
    return *value;
  }

  std::string text(const Json::Value& object, const char* key, const std::string& where) const {
    const Json::Value& value = member(object, key, where);
    if (!value.isString()) fail(where + "." + key, "not a string");
    return value.asString();
  }

  // Nothing is rounded or converted: 1.5 fails the test, and so does a quoted "7".
  int64_t integer(const Json::Value& object, const char* key, const std::string& where) const {
    const Json::Value& value = member(object, key, where);
    if (!value.isInt64()) fail(where + "." + key, "not an integer");
    return value.asInt64();
  }

  // Narrows only after the range check, so 2147483648 is reported instead of turning into a
  // negative number.
  int32_t int32(const Json::Value& object, const char* key, const std::string& where) const {
    int64_t value = integer(object, key, where);
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
      fail(where + "." + key, "out of the 32-bit range");
    }
    return int32_t(value);
  }

  // Tests presence, not type: a member set to null counts as present, so the optional getters fail
  // on it rather than treat it as absent.
  bool has(const Json::Value& object, const char* key) const { return object.isObject() && object.isMember(key); }

  std::optional<int32_t> optionalInt32(const Json::Value& object, const char* key, const std::string& where) const {
    if (!has(object, key)) return std::nullopt;
    return int32(object, key, where);
  }

  std::optional<std::string> optionalText(const Json::Value& object, const char* key, const std::string& where) const {
    if (!has(object, key)) return std::nullopt;
    return text(object, key, where);
  }

  std::optional<bool> optionalBool(const Json::Value& object, const char* key, const std::string& where) const {
    if (!has(object, key)) return std::nullopt;
    const Json::Value& value = object[key];
    if (!value.isBool()) fail(where + "." + key, "not true or false");
    return value.asBool();
  }

  const Json::Value& array(const Json::Value& object, const char* key, const std::string& where) const {
    const Json::Value& value = member(object, key, where);
    if (!value.isArray()) fail(where + "." + key, "not an array");
    return value;
  }

  // An absent email becomes the empty string, which readUsers leaves out of its duplicate check
  // and byEmail never matches. Absent refuseCode and frozenSeconds become 0, which checkLogin
  // takes as neither refused nor frozen.
  UserAccount user(const Json::Value& object, const std::string& where) const {
    UserAccount user;
    user.uid = integer(object, "uid", where);
    if (user.uid <= 0) fail(where + ".uid", "not a positive account id");
    user.email = has(object, "email") ? text(object, "email", where) : std::string();
    user.password = text(object, "password", where);
    user.token = text(object, "token", where);
    user.expire = integer(object, "expire", where);
    user.int32_4 = optionalInt32(object, "int32_4", where).value_or(0);
    user.frozenSeconds = optionalInt32(object, "frozenSeconds", where).value_or(0);
    user.refuseCode = optionalInt32(object, "refuseCode", where).value_or(0);
    return user;
  }

  ServerAddress address(const Json::Value& object, const std::string& where) const {
    ServerAddress address;
    address.ip = text(object, "ip", where);
    address.tcpport = optionalInt32(object, "tcpport", where);
    address.udpport = optionalInt32(object, "udpport", where);
    address.udpportstart = optionalInt32(object, "udpportstart", where);
    address.udpportend = optionalInt32(object, "udpportend", where);
    return address;
  }

  ClusterEntry cluster(const Json::Value& object, const std::string& where) const {
    ClusterEntry cluster;
    cluster.name = text(object, "name", where);
    cluster.string3 = text(object, "string_3", where);
    cluster.string4 = text(object, "string_4", where);
    // Leaving addresses out gives an empty list, but if present it must be an array. A bad entry
    // is then named like $.allot[0].clusters[1].addresses[0].ip.
    if (has(object, "addresses")) {
      const Json::Value& list = array(object, "addresses", where);
      for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        cluster.addresses.push_back(address(list[i], where + ".addresses[" + std::to_string(i) + "]"));
      }
    }
    cluster.freeuse = optionalBool(object, "freeuse", where);
    cluster.clusterid = optionalInt32(object, "clusterid", where);
    cluster.showname = optionalText(object, "showname", where);
    cluster.tunsockport = optionalInt32(object, "tunsockport", where);
    cluster.socks5port = optionalInt32(object, "socks5port", where);
    cluster.domain = optionalText(object, "domain", where);
    return cluster;
  }

  // Shared by regions and allot entries. Here the array is required, though it may be empty.
  std::vector<ClusterEntry> clusters(const Json::Value& object, const std::string& where) const {
    std::vector<ClusterEntry> out;
    const Json::Value& list = array(object, "clusters", where);
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
      out.push_back(cluster(list[i], where + ".clusters[" + std::to_string(i) + "]"));
    }
    return out;
  }

 private:
  std::string origin_;
};

void readUsers(const FixtureReader& r, const Json::Value& root, AccountStore::Content& content) {
  const Json::Value& users = r.array(root, "users", "$");
  for (Json::ArrayIndex i = 0; i < users.size(); ++i) {
    std::string where = "$.users[" + std::to_string(i) + "]";
    UserAccount user = r.user(users[i], where);
    // Compares with the users accepted so far, so the error names the later of a pair. The store's
    // lookups stop at the first match, so a second account with the same uid or email would never
    // be found by it.
    for (const UserAccount& other : content.users) {
      if (other.uid == user.uid) r.fail(where + ".uid", "used twice");
      if (!user.email.empty() && other.email == user.email) r.fail(where + ".email", "used twice");
    }
    content.users.push_back(user);
  }
}

void readAnonymous(const FixtureReader& r, const Json::Value& root, AccountStore::Content& content) {
  const Json::Value& anonymous = r.member(root, "anonymous", "$");
  // firstUid may overlap the listed users, since registerAnonymous skips ids already taken. A
  // lifetimeSec of 0 or less gives accounts without expiry.
  content.anonymous.nextUid = r.integer(anonymous, "firstUid", "$.anonymous");
  content.anonymous.lifetimeSec = r.integer(anonymous, "lifetimeSec", "$.anonymous");
  if (r.has(anonymous, "refusedDevices")) {
    const Json::Value& refused = r.member(anonymous, "refusedDevices", "$.anonymous");
    // getMemberNames needs an object, and checking first keeps the error in the path form. Each
    // member name is a device id, its value the code registerAnonymous answers for it.
    if (!refused.isObject()) r.fail("$.anonymous.refusedDevices", "not an object");
    for (const std::string& device : refused.getMemberNames()) {
      content.anonymous.refusedDevices[device] = r.int32(refused, device.c_str(), "$.anonymous.refusedDevices");
    }
  }
}

void readConfig(const FixtureReader& r, const Json::Value& root, AccountStore::Content& content) {
  const Json::Value& config = r.member(root, "config", "$");
  content.configStamp = r.text(config, "string_5", "$.config");
  const Json::Value& sections = r.array(config, "sections", "$.config");
  for (Json::ArrayIndex i = 0; i < sections.size(); ++i) {
    std::string where = "$.config.sections[" + std::to_string(i) + "]";
    ConfigSection section;
    section.section = r.text(sections[i], "section", where);
    section.version = r.int32(sections[i], "version", where);
    // Must be a JSON string and is stored unparsed; a nested object here is an error.
    section.content = r.text(sections[i], "content", where);
    content.config.push_back(section);
  }
}

void readProducts(const FixtureReader& r, const Json::Value& root, AccountStore::Content& content) {
  const Json::Value& products = r.array(root, "products", "$");
  for (Json::ArrayIndex i = 0; i < products.size(); ++i) {
    std::string where = "$.products[" + std::to_string(i) + "]";
    ProductEntry product;
    product.productId = r.text(products[i], "productId", where);
    product.duration = r.integer(products[i], "duration", where);
    product.price = r.int32(products[i], "price", where);
    product.productName = r.optionalText(products[i], "productName", where);
    product.durationType = r.optionalInt32(products[i], "durationType", where);
    content.products.push_back(product);
  }
}

void readRegions(const FixtureReader& r, const Json::Value& root, AccountStore::Content& content) {
  const Json::Value& regions = r.member(root, "clusterRegions", "$");
  // One section name covers the whole list: AccountStore::regions hands it out only when asked for
  // exactly this name.
  content.regionSection = r.text(regions, "section", "$.clusterRegions");
  const Json::Value& list = r.array(regions, "regions", "$.clusterRegions");
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    std::string where = "$.clusterRegions.regions[" + std::to_string(i) + "]";
    RegionEntry region;
    region.region = r.text(list[i], "region", where);
    region.clusters = r.clusters(list[i], where);
    content.regions.push_back(region);
  }
}

// A domain may occur in several entries; AccountStore::allot then returns them all, in this order.
void readAllot(const FixtureReader& r, const Json::Value& root, AccountStore::Content& content) {
  const Json::Value& list = r.array(root, "allot", "$");
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    std::string where = "$.allot[" + std::to_string(i) + "]";
    AllotEntry entry;
    entry.domain = r.text(list[i], "domain", where);
    entry.clusters = r.clusters(list[i], where);
    content.allot.push_back(entry);
  }
}

}  // namespace

AccountStore::Content parseAccountFixture(const std::string& text, const std::string& origin) {
  FixtureReader reader(origin);
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  // Without this the later of two equal keys would silently win, for example a second uid within
  // one user.
  builder["rejectDupKeys"] = true;
  std::unique_ptr<Json::CharReader> parser(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!parser->parse(text.data(), text.data() + text.size(), &root, &errors)) {
    throw std::runtime_error(origin + ": not valid JSON: " + errors);
  }
  // A text such as [] is valid JSON and parses without error, so the root's type needs its own
  // check.
  if (!root.isObject()) reader.fail("$", "not an object");
  AccountStore::Content content;
  // The order only decides which problem is reported first, as no read function uses what another
  // has filled in.
  readUsers(reader, root, content);
  readAnonymous(reader, root, content);
  readConfig(reader, root, content);
  readProducts(reader, root, content);
  readRegions(reader, root, content);
  readAllot(reader, root, content);
  return content;
}

}  // namespace servicepeer
