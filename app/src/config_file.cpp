#include <fcntl.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <sstream>
#include <string>

#include "app/app_context.h"
#include "app/app_log.h"
#include "app/constants.h"
#include "app/text_convert.h"
#include "kivnet/dns_cache_file.h"
#include "kivnet/pack.h"
#include "kivnet/pack_cipher.h"

namespace {

// Far above what the state needs; a larger file is not ours and is not read at all.
constexpr off_t kMaxConfigFileBytes = 4 * 1024 * 1024;

std::string configPathBytes() {
  const std::wstring path = configFilePath();
  return wideToAnsi(path.c_str());
}

// The file shares its IV with the address cache files.
const char* configIv() { return kiv::kDnsCacheIvText; }

Json::Value buildDocument(AppContext& ctx) {
  Json::Value root(Json::objectValue);

  Json::Value& update = root["updateConfig"];
  update["configVersion"] = ctx.updateConfig.configVersion;
  update["minVersion"] = ctx.updateConfig.minVersion;
  update["maxVersion"] = ctx.updateConfig.maxVersion;
  update["updateInfo"] = ctx.updateConfig.updateInfo;
  update["downloadUrl"] = ctx.updateConfig.downloadUrl;

  Json::Value& vpn = root["vpnConfig"];
  vpn["configVersion"] = ctx.vpnConfig.configVersion;
  vpn["win_tip_text"] = ctx.vpnConfig.win_tip_text;
  vpn["win_tip_url"] = ctx.vpnConfig.win_tip_url;
  vpn["winfree_flow_text"] = ctx.vpnConfig.winfree_flow_text;
  vpn["winfree_flow_text_url"] = ctx.vpnConfig.winfree_flow_text_url;
  vpn["winpay_url"] = ctx.vpnConfig.winpay_url;

  Json::Value& names = root["clusterNameConfig"];
  names["configVersion"] = ctx.clusterNameConfig.configVersion;
  for (const auto& entry : ctx.clusterNameConfig.clusterNameMap) {
    Json::Value item(Json::objectValue);
    item["id"] = entry.first;
    item["name"] = entry.second;
    names["clusterNameMap"].append(item);
  }

  Json::Value& user = root["user"];
  user["deviceId"] = ctx.userInfo.deviceId;
  user["uid"] = Json::Int64(ctx.userInfo.uid);
  user["password"] = ctx.userInfo.password;
  user["token"] = ctx.userInfo.token;
  user["expire"] = Json::Int64(ctx.userInfo.expire);

  Json::Value& region = root["clusterRegion"];
  region["default"] = ctx.clusterRegion.default_;
  for (const auto& cluster : ctx.clusterRegion.clusterList) {
    Json::Value item(Json::objectValue);
    item["id"] = cluster.first;
    for (const std::string& url : ctx.clusterRegion.clusterMap[cluster.first]) item["serverList"].append(url);
    region["clusterList"].append(item);
  }

  for (const ProductInfo& product : ctx.productList) {
    Json::Value item(Json::objectValue);
    item["productId"] = product.productId;
    item["productName"] = product.productName;
    item["price"] = product.price;
    item["duration"] = Json::Int64(product.duration);
    item["durationType"] = product.durationType;
    root["productInfo"]["productList"].append(item);
  }

  root["networkProtocol"] = ctx.networkProtocol;
  // The language the user chose, kept so that the next start shows it again.
  root["language"] = wideToAnsi(ctx.getLanguage().c_str());
  return root;
}

// Members are read in the stored order; a member of the wrong type ends the reading there,
// and what was read before it stays.
void readDocument(const Json::Value& root, AppContext& ctx) {
  const Json::Value& update = root["updateConfig"];
  ctx.updateConfig.configVersion = update["configVersion"].asInt();
  ctx.updateConfig.maxVersion = update["maxVersion"].asString();
  ctx.updateConfig.minVersion = update["minVersion"].asString();
  ctx.updateConfig.updateInfo = update["updateInfo"].asString();
  ctx.updateConfig.downloadUrl = update["downloadUrl"].asString();

  const Json::Value& vpn = root["vpnConfig"];
  ctx.vpnConfig.configVersion = vpn["configVersion"].asInt();
  ctx.vpnConfig.win_tip_text = vpn["win_tip_text"].asString();
  ctx.vpnConfig.win_tip_url = vpn["win_tip_url"].asString();
  ctx.vpnConfig.winfree_flow_text = vpn["winfree_flow_text"].asString();
  ctx.vpnConfig.winfree_flow_text_url = vpn["winfree_flow_text_url"].asString();
  ctx.vpnConfig.winpay_url = vpn["winpay_url"].asString();

  const Json::Value& names = root["clusterNameConfig"];
  ctx.clusterNameConfig.configVersion = names["configVersion"].asInt();
  for (const Json::Value& item : names["clusterNameMap"]) {
    ctx.clusterNameConfig.clusterNameMap.emplace(item["id"].asString(), item["name"].asString());
  }

  const Json::Value& user = root["user"];
  ctx.userInfo.deviceId = user["deviceId"].asString();
  ctx.userInfo.uid = static_cast<uint64_t>(user["uid"].asInt64());
  ctx.userInfo.password = user["password"].asString();
  ctx.userInfo.token = user["token"].asString();
  ctx.userInfo.expire = user["expire"].asInt64();

  const Json::Value& region = root["clusterRegion"];
  ctx.clusterRegion.default_ = region["default"].asString();
  for (const Json::Value& item : region["clusterList"]) {
    const std::string id = item["id"].asString();
    ctx.clusterRegion.clusterList.emplace_back(id, ctx.clusterDisplayName(id));
    std::vector<std::string> servers;
    for (const Json::Value& url : item["serverList"]) servers.push_back(url.asString());
    ctx.clusterRegion.clusterMap[id] = servers;
  }

  for (const Json::Value& item : root["productInfo"]["productList"]) {
    ProductInfo product;
    product.productId = item["productId"].asString();
    product.productName = item["productName"].asString();
    product.price = item["price"].asInt();
    product.duration = item["duration"].asInt64();
    product.durationType = item["durationType"].asInt();
    ctx.productList.push_back(product);
  }

  if (root.isMember("networkProtocol")) ctx.networkProtocol = root["networkProtocol"].asInt();
  if (root.isMember("language")) ctx.setLanguage(utf8ToWide(root["language"].asString().c_str()));
}

bool readWholeFile(const std::string& path, std::string& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) APP_LOG(kAppLogWarning, "[AppContext] cannot open %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxConfigFileBytes) {
    APP_LOG(kAppLogWarning, "[AppContext] %s is not a configuration file of this program (%lld bytes), ignored",
            path.c_str(), static_cast<long long>(st.st_size));
    close(fd);
    return false;
  }
  char chunk[65536];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      APP_LOG(kAppLogWarning, "[AppContext] cannot read %s: %s", path.c_str(), std::strerror(errno));
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
    if (bytes.size() > static_cast<size_t>(kMaxConfigFileBytes)) {
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// A file that cannot be deciphered, is cut short, is not JSON or is someone else's leaves
// the state at its defaults, as a missing file does.
void AppContext::loadConfig() {
  const std::string path = configPathBytes();
  std::string cipher;
  if (!readWholeFile(path, cipher)) return;
  std::string plain;
  try {
    plain = kiv::decryptUnpack(configCipherKey, cipher, configIv());
  } catch (kiv::PACKRETCODE code) {
    APP_LOG(kAppLogWarning, "[AppContext] %s is cut short or enciphered otherwise (pack error %d); defaults are used",
            path.c_str(), static_cast<int>(code));
    return;
  } catch (const std::exception& e) {
    APP_LOG(kAppLogWarning, "[AppContext] %s cannot be deciphered (%s); defaults are used", path.c_str(), e.what());
    return;
  }
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(plain.data(), plain.data() + plain.size(), &root, &errors) || !root.isObject()) {
    APP_LOG(kAppLogWarning, "[AppContext] %s does not hold the configuration document; defaults are used",
            path.c_str());
    return;
  }
  try {
    readDocument(root, *this);
  } catch (const std::exception& e) {
    APP_LOG(kAppLogWarning, "[AppContext] %s has a member of the wrong type (%s); the rest keeps its defaults",
            path.c_str(), e.what());
  }
}

// The new content is written beside the file and then takes its place, so that a crash or a
// full disk leaves the previous file whole.
void AppContext::saveConfig() {
  Json::StreamWriterBuilder builder;
  const std::string plain = Json::writeString(builder, buildDocument(*this));
  const std::string cipher = kiv::packEncrypt(configCipherKey, plain, configIv());
  const std::string path = configPathBytes();
  const std::string temporary = path + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    APP_LOG(kAppLogError, "[AppContext] cannot write %s: %s", temporary.c_str(), std::strerror(errno));
    return;
  }
  const bool written = writeAll(fd, cipher) && fsync(fd) == 0;
  const int error = errno;
  if (close(fd) != 0 || !written) {
    APP_LOG(kAppLogError, "[AppContext] cannot write %s: %s", temporary.c_str(), std::strerror(written ? errno : error));
    unlink(temporary.c_str());
    return;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    APP_LOG(kAppLogError, "[AppContext] cannot replace %s: %s", path.c_str(), std::strerror(errno));
    unlink(temporary.c_str());
  }
}
