/*
 * Checks how the application state is written to its configuration file and read back. The tests
 * fill the one AppContext, save it, reset it to defaults and load it again, so that a matching
 * value can only have come from the file. Beside this round trip, the openssl tool decrypts a
 * saved file independently, and hand-made documents packed with the program's own key reach the
 * JSON reading with wrong or damaged content. The last tests look at the directory itself:
 * temporary files, a planted link, and what clearing the user leaves stored.
 */
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdio>
#include <memory>

#include "app/app_context.h"
#include "app/constants.h"
#include "app_state_fixture.h"
#include "kivnet/dns_cache_file.h"
#include "kivnet/pack_cipher.h"

namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// Every section of the state, with texts that JSON must escape and numbers at their limits.
void fillEverySection(AppContext& ctx) {
  ctx.updateConfig = UpdateConfig{"300", "301", "Faster \"connects\"\n", "https://www.brimsel.test/dl", 2};
  ctx.vpnConfig = VpnConfig{"Free plan", "https://t", "flow", "https://f", "https://www.brimsel.test/pay", 7};
  ctx.clusterNameConfig.configVersion = 4;
  ctx.clusterNameConfig.clusterNameMap = {{"de.fra.zh", "法兰克福"}, {"us.nyc.zh", "New York"}};
  // The uid is above the largest signed 64-bit number and has the same bits as -2, so a store that
  // goes through a signed type must convert it back. The negative expire checks that its sign
  // survives.
  ctx.userInfo = UserInfo{"device-42", 0xFFFFFFFFFFFFFFFEull, "anon-pass", "tok-ada", -5};
  ctx.clusterRegion.default_ = "us.nyc";
  // The names x, y and z are not expected back, since loading builds new ones. The id jp.empty has
  // no entry in clusterMap below, which gives a cluster without servers.
  ctx.clusterRegion.clusterList = {{"us.nyc", "x"}, {"de.fra", "y"}, {"jp.empty", "z"}};
  ctx.clusterRegion.clusterMap = {{"us.nyc", {"udp://203.0.113.30:4433"}},
                                  {"de.fra", {"udp://198.51.100.10:443", "tcp://198.51.100.11:8443"}}};
  ctx.clusterRegion.clusterInfoMap["us.nyc"].showname = "not stored";
  ctx.productList = {ProductInfo{"brimsel.month", "One month", 999, 2592000, 1},
                     ProductInfo{"brimsel.year", "One year", 7999, 31536000000ll, 3}};
  ctx.networkProtocol = 1;
  ctx.setLanguage(L"de_DE");
}

// Decrypts the file with the openssl command instead of the program's cipher, so that an error
// made alike in packing and unpacking cannot hide. With -nopad the padding stays in the result for
// the caller to check. Returns an empty string when the command cannot be started or prints
// nothing.
std::string decryptWithOpenssl(const std::string& path) {
  auto hex = [](const std::string& bytes) {
    std::string out;
    char two[3];
    // The bytes are taken as unsigned: a negative char such as 0xE6 would widen to ffffffe6, and
    // the three-byte buffer would keep only "ff".
    for (unsigned char c : bytes) {
      std::snprintf(two, sizeof two, "%02x", c);
      out += two;
    }
    return out;
  };
  const std::string command = "openssl enc -d -aes-128-cbc -nopad -K " + hex(configCipherKey) + " -iv " +
                              hex(kiv::kDnsCacheIvText) + " -in " + path + " 2>/dev/null";
  std::string plain;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return plain;
  char chunk[4096];
  // Appended by count, because the plain text holds zero bytes in its length field and padding,
  // where a C string would end.
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) plain.append(chunk, n);
  pclose(pipe);
  return plain;
}

TEST_F(AppStateTest, EverySectionRoundTripsAndDisplayNamesAreRebuilt) {
  AppContext& ctx = AppContext::getInstance();
  fillEverySection(ctx);
  ctx.saveConfig();
  // Without this reset the checks below would pass on the values still in memory, even if loading
  // did nothing.
  resetAppContext();
  ctx.loadConfig();

  EXPECT_EQ(ctx.updateConfig.minVersion, "300");
  EXPECT_EQ(ctx.updateConfig.maxVersion, "301");
  EXPECT_EQ(ctx.updateConfig.updateInfo, "Faster \"connects\"\n");
  EXPECT_EQ(ctx.updateConfig.downloadUrl, "https://www.brimsel.test/dl");
  EXPECT_EQ(ctx.updateConfig.configVersion, 2);
  EXPECT_EQ(ctx.vpnConfig.win_tip_text, "Free plan");
  EXPECT_EQ(ctx.vpnConfig.win_tip_url, "https://t");
  EXPECT_EQ(ctx.vpnConfig.winfree_flow_text, "flow");
  EXPECT_EQ(ctx.vpnConfig.winfree_flow_text_url, "https://f");
  EXPECT_EQ(ctx.vpnConfig.winpay_url, "https://www.brimsel.test/pay");
  EXPECT_EQ(ctx.vpnConfig.configVersion, 7);
  EXPECT_EQ(ctx.clusterNameConfig.configVersion, 4);
  EXPECT_THAT(ctx.clusterNameConfig.clusterNameMap,
              ElementsAre(Pair("de.fra.zh", "法兰克福"), Pair("us.nyc.zh", "New York")));
  EXPECT_EQ(ctx.userInfo.deviceId, "device-42");
  EXPECT_EQ(ctx.userInfo.uid, 0xFFFFFFFFFFFFFFFEull) << "the unsigned id keeps its bits";
  EXPECT_EQ(ctx.userInfo.password, "anon-pass");
  EXPECT_EQ(ctx.userInfo.token, "tok-ada");
  EXPECT_EQ(ctx.userInfo.expire, -5);
  EXPECT_EQ(ctx.clusterRegion.default_, "us.nyc");
  // Each name is the country, then the clusterNameMap entry under the id with ".zh" added: us.nyc
  // finds us.nyc.zh and becomes "美国 - New York". With no entry, as for jp.empty, the id itself
  // stands there.
  EXPECT_THAT(ctx.clusterRegion.clusterList,
              ElementsAre(Pair("us.nyc", "美国 - New York"), Pair("de.fra", "德国 - 法兰克福"),
                          Pair("jp.empty", "日本 - jp.empty")));
  EXPECT_THAT(ctx.clusterRegion.clusterMap.at("de.fra"),
              ElementsAre("udp://198.51.100.10:443", "tcp://198.51.100.11:8443"));
  // Loading has to create this entry, though none was saved: at() throws for a missing key.
  EXPECT_TRUE(ctx.clusterRegion.clusterMap.at("jp.empty").empty());
  EXPECT_TRUE(ctx.clusterRegion.clusterInfoMap.empty()) << "never stored";
  ASSERT_EQ(ctx.productList.size(), 2u);
  EXPECT_EQ(ctx.productList[1].productId, "brimsel.year");
  EXPECT_EQ(ctx.productList[1].productName, "One year");
  EXPECT_EQ(ctx.productList[1].price, 7999);
  EXPECT_EQ(ctx.productList[1].duration, 31536000000ll);
  EXPECT_EQ(ctx.productList[1].durationType, 3);
  EXPECT_EQ(ctx.networkProtocol, 1);
  EXPECT_TRUE(ctx.getLanguage() == L"de_DE") << "the chosen language is kept across starts";
}

TEST_F(AppStateTest, FileIsThePackedJsonUnderAes128CbcAsOpensslReadsIt) {
  if (system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "the openssl tool is not installed";
  AppContext& ctx = AppContext::getInstance();
  fillEverySection(ctx);
  // Products are dropped here so that the check for an absent productInfo member further down has
  // its case.
  ctx.productList.clear();
  ctx.saveConfig();

  const std::string plain = decryptWithOpenssl(configPath());
  // The four length bytes are indexed below, so an empty result from a failed decryption must stop
  // the test here.
  ASSERT_GE(plain.size(), 4u);
  EXPECT_EQ(plain.size() % 16, 0u);
  // The length is stored with its highest byte first: 00 00 01 2C means 300 bytes of JSON. Going
  // through uint8_t keeps a byte of 0x80 or more from spreading its sign bit over the higher ones.
  const uint32_t length = (uint32_t(uint8_t(plain[0])) << 24) | (uint32_t(uint8_t(plain[1])) << 16) |
                          (uint32_t(uint8_t(plain[2])) << 8) | uint32_t(uint8_t(plain[3]));
  ASSERT_LE(length + 4, plain.size());
  // The search starts right after the JSON. It also finds nothing when the text ends exactly on a
  // block boundary and no padding follows.
  EXPECT_EQ(plain.find_first_not_of('\0', 4 + length), std::string::npos) << "zero padding only";
  const std::string json = plain.substr(4, length);
  EXPECT_NE(json.find("\n\t\""), std::string::npos) << "the writer's default tab indentation";

  Json::Value root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  ASSERT_TRUE(reader->parse(json.data(), json.data() + json.size(), &root, nullptr));
  EXPECT_EQ(root["user"]["token"].asString(), "tok-ada");
  EXPECT_EQ(root["user"]["uid"].asInt64(), -2) << "written as a signed 64-bit integer";
  // The stored array keeps the order of clusterList, so index 0 is us.nyc and index 2 is jp.empty.
  EXPECT_EQ(root["clusterRegion"]["clusterList"][0]["serverList"][0].asString(), "udp://203.0.113.30:4433");
  EXPECT_FALSE(root["clusterRegion"]["clusterList"][2].isMember("serverList")) << "an empty list is not written";
  EXPECT_FALSE(root.isMember("productInfo")) << "no products, no member";
  EXPECT_EQ(root["clusterNameConfig"]["clusterNameMap"][0]["id"].asString(), "de.fra.zh");
  EXPECT_EQ(root["networkProtocol"].asInt(), 1);
  // JsonCpp returns member names sorted, and the comparison is exact: a new top-level section has
  // to be added here in its alphabetical place.
  EXPECT_EQ(root.getMemberNames(),
            (std::vector<std::string>{"clusterNameConfig", "clusterRegion", "language", "networkProtocol",
                                      "updateConfig", "user", "vpnConfig"}));
  EXPECT_EQ(root["language"].asString(), "de_DE");
}

// Packs a document with the key and IV the program reads with, so that a test's JSON gets past
// decryption and its content decides the outcome.
std::string packedDocument(const std::string& json) { return kiv::packEncrypt(configCipherKey, json, kiv::kDnsCacheIvText); }

TEST_F(AppStateTest, DocumentDetailsOfReading) {
  AppContext& ctx = AppContext::getInstance();
  // Duplicate ids: the first name wins. No networkProtocol: it stays 0.
  writeFileBytes(configPath(), packedDocument(R"({"clusterNameConfig": {"clusterNameMap": [
      {"id": "a.zh", "name": "first"}, {"id": "a.zh", "name": "second"}]}})"));
  ctx.networkProtocol = 0;
  ctx.loadConfig();
  EXPECT_EQ(ctx.clusterNameConfig.clusterNameMap.at("a.zh"), "first");
  EXPECT_EQ(ctx.networkProtocol, 0);

  // A member of the wrong type ends the reading: what came before stays, the rest defaults.
  resetAppContext();
  // The bad uid stands between deviceId and token in the reading order: deviceId is taken, while
  // token and the later networkProtocol of 1 are not.
  writeFileBytes(configPath(), packedDocument(R"({"vpnConfig": {"configVersion": 3, "win_tip_text": "kept"},
      "user": {"deviceId": "d", "uid": "not a number", "token": "never read"}, "networkProtocol": 1})"));
  ctx.loadConfig();
  EXPECT_EQ(ctx.vpnConfig.configVersion, 3);
  EXPECT_EQ(ctx.vpnConfig.win_tip_text, "kept");
  EXPECT_EQ(ctx.userInfo.deviceId, "d");
  EXPECT_EQ(ctx.userInfo.token, "");
  EXPECT_EQ(ctx.networkProtocol, 0);
}

// Files the program cannot use leave every default in place and never end it.
TEST_F(AppStateTest, DamagedTruncatedForeignAndOversizedFilesCountAsAbsent) {
  AppContext& ctx = AppContext::getInstance();
  fillEverySection(ctx);
  ctx.saveConfig();
  const std::string good = readFileBytes(configPath());
  // Makes sure that the 16-byte cut, the cut of 7 bytes and the flipped byte below all fall inside
  // real content.
  ASSERT_GE(good.size(), 64u);

  std::string flipped = good;
  // In CBC mode one changed bit garbles its whole 16-byte block, here the one with the length
  // field, and flips the same bit in the following block.
  flipped[5] ^= 0x40;
  std::string oversized = good;
  // The 5 MiB begin with the intact file, so the start still decrypts to the saved state and a
  // reader that ignored the size could find the token.
  oversized.resize(5 * 1024 * 1024, 'x');
  // One block decrypts to the 4-byte length and only 12 bytes of text, fewer than the length
  // promises. Cutting 7 bytes leaves a size that is no multiple of 16. The entries that name a
  // token show by an empty token that they were refused.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"truncated to one block", good.substr(0, 16)},
      {"truncated off the block size", good.substr(0, good.size() - 7)},
      {"a damaged first block", flipped},
      {"another key", kiv::packEncrypt("0123456789abcdef", "{\"user\":{\"token\":\"x\"}}", kiv::kDnsCacheIvText)},
      {"not JSON", packedDocument("user=token")},
      {"JSON that is not an object", packedDocument("[1, 2, 3]")},
      {"a plain text file", "{\"user\": {\"token\": \"plain\"}}\n"},
      {"oversized", oversized},
  };
  for (const auto& c : cases) {
    writeFileBytes(configPath(), c.second);
    resetAppContext();
    ctx.loadConfig();
    EXPECT_EQ(ctx.userInfo.token, "") << c.first;
    EXPECT_EQ(ctx.userInfo.uid, 0u) << c.first;
    EXPECT_TRUE(ctx.clusterRegion.clusterList.empty()) << c.first;
    EXPECT_EQ(ctx.networkProtocol, 0) << c.first;
  }
}

// The temporary files a save made beside the configuration file (named after it).
int temporaryFiles(const std::filesystem::path& config) {
  // Counts names that begin with the configuration file's name and a dot and end in ".tmp". The
  // two may share the dot, so brimsel.cfg.tmp counts, as would a name with more text between;
  // brimsel.cfg.victim does not.
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(config.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(config.filename().string() + ".", 0) == 0 && name.size() > 4 &&
        name.compare(name.size() - 4, 4, ".tmp") == 0) {
      ++count;
    }
  }
  return count;
}

TEST_F(AppStateTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  AppContext& ctx = AppContext::getInstance();
  ctx.userInfo.token = "first";
  ctx.saveConfig();
  ctx.userInfo.token = "second";
  ctx.saveConfig();
  EXPECT_EQ(temporaryFiles(configPath()), 0);
  resetAppContext();
  ctx.loadConfig();
  EXPECT_EQ(ctx.userInfo.token, "second");

  // A temporary file left by a crash between writing and replacing does not stand in the way.
  writeFileBytes(configPath() + ".tmp", "cut short");
  resetAppContext();
  ctx.loadConfig();
  EXPECT_EQ(ctx.userInfo.token, "second");
  ctx.userInfo.token = "after the crash";
  ctx.saveConfig();
  resetAppContext();
  ctx.loadConfig();
  EXPECT_EQ(ctx.userInfo.token, "after the crash");
  EXPECT_EQ(temporaryFiles(configPath()), 1);  // the crash's own, which is not ours to remove
  unlink((configPath() + ".tmp").c_str());
}

// A link planted where a temporary file of the save used to be is not written through: its
// target stays as it was and the configuration is saved.
TEST_F(AppStateTest, SaveDoesNotWriteThroughAPlantedLink) {
  const std::string victim = configPath() + ".victim";
  writeFileBytes(victim, "untouched");
  ASSERT_EQ(symlink(victim.c_str(), (configPath() + ".tmp").c_str()), 0);
  AppContext& ctx = AppContext::getInstance();
  ctx.userInfo.token = "saved beside the link";
  ctx.saveConfig();
  // Had the save opened the ".tmp" name for writing, its bytes would have landed in this file.
  EXPECT_EQ(readFileBytes(victim), "untouched");
  resetAppContext();
  ctx.loadConfig();
  EXPECT_EQ(ctx.userInfo.token, "saved beside the link");
  // unlink removes the link and not what it points to, so the target needs its own call.
  unlink((configPath() + ".tmp").c_str());
  unlink(victim.c_str());
}

TEST_F(AppStateTest, ClearUserInfoKeepsDeviceAndEverythingElseAndSaves) {
  AppContext& ctx = AppContext::getInstance();
  fillEverySection(ctx);
  ctx.clearUserInfo();
  EXPECT_EQ(ctx.userInfo.deviceId, "device-42");
  EXPECT_EQ(ctx.userInfo.uid, 0u);
  EXPECT_EQ(ctx.userInfo.token, "");
  EXPECT_EQ(ctx.userInfo.password, "");
  EXPECT_EQ(ctx.userInfo.expire, 0);
  // No saveConfig() was called after clearUserInfo(), so what is loaded now shows that clearing
  // writes the file itself. Token and uid had been filled but not saved before.
  resetAppContext();
  ctx.loadConfig();
  EXPECT_EQ(ctx.userInfo.deviceId, "device-42");
  EXPECT_EQ(ctx.userInfo.token, "");
  EXPECT_EQ(ctx.clusterRegion.default_, "us.nyc");
  EXPECT_EQ(ctx.productList.size(), 2u);
}

}  // namespace
