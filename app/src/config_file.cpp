#include <winsock2.h>
#include <windows.h>
#include <json/json.h>

#include <exception>
#include <memory>
#include <sstream>
#include <string>

#include "app/app_context.h"
#include "app/app_log.h"
#include "handles/scoped_handle.h"
#include "app/constants.h"
#include "app/text_convert.h"
#include "kivnet/dns_cache_file.h"
#include "kivnet/pack.h"
#include "kivnet/pack_cipher.h"
#include "kivnet/replace_file.h"

namespace {

// Far above what the state needs; a larger file is not ours and is not read at all.
constexpr LONGLONG kMaxConfigFileBytes = 4 * 1024 * 1024;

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

// path is the file's name as the log shows it.
bool readWholeFile(const std::wstring& wide, const std::string& path, std::string& bytes) {
  // A link at the name is not followed, and a pipe is refused rather than waited on.
  const ScopedHandle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    if (error == ERROR_CANT_ACCESS_FILE) {
      APP_LOG(kAppLogWarning,
              "[AppContext] %s is a link or not a regular file; it is not read and the defaults are used",
              path.c_str());
    } else if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      APP_LOG(kAppLogWarning, "[AppContext] cannot open %s: error %lu", path.c_str(), static_cast<unsigned long>(error));
    }
    return false;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > kMaxConfigFileBytes) {
    APP_LOG(kAppLogWarning, "[AppContext] %s is not a configuration file of this program (%lld bytes), ignored",
            path.c_str(), static_cast<long long>(size.QuadPart));
    return false;
  }
  char chunk[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.get(), chunk, sizeof chunk, &n, nullptr)) {
      APP_LOG(kAppLogWarning, "[AppContext] cannot read %s: error %lu", path.c_str(),
              static_cast<unsigned long>(GetLastError()));
      return false;
    }
    if (n == 0) break;
    bytes.append(chunk, n);
    if (bytes.size() > static_cast<size_t>(kMaxConfigFileBytes)) return false;
  }
  return true;
}

// The file's document; false, after a log line, for a file that cannot be deciphered, is cut
// short, is not JSON or is someone else's, and quietly for a missing one or one in a folder
// that is not the program's own (its check has said so).
bool readConfigDocument(Json::Value& root) {
  if (!programFolderIsOwn()) return false;
  const std::string path = configPathBytes();
  std::string cipher;
  if (!readWholeFile(configFilePath(), path, cipher)) return false;
  std::string plain;
  try {
    plain = kiv::decryptUnpack(configCipherKey, cipher, configIv());
  } catch (kiv::PACKRETCODE code) {
    APP_LOG(kAppLogWarning, "[AppContext] %s is cut short or enciphered otherwise (pack error %d); defaults are used",
            path.c_str(), static_cast<int>(code));
    return false;
  } catch (const std::exception& e) {
    APP_LOG(kAppLogWarning, "[AppContext] %s cannot be deciphered (%s); defaults are used", path.c_str(), e.what());
    return false;
  }
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(plain.data(), plain.data() + plain.size(), &root, &errors) || !root.isObject()) {
    APP_LOG(kAppLogWarning, "[AppContext] %s does not hold the configuration document; defaults are used",
            path.c_str());
    return false;
  }
  return true;
}

}  // namespace

// A file that cannot be read leaves the state at its defaults, as a missing file does.
void AppContext::loadConfig() {
  Json::Value root;
  if (!readConfigDocument(root)) return;
  try {
    readDocument(root, *this);
  } catch (const std::exception& e) {
    APP_LOG(kAppLogWarning, "[AppContext] %s has a member of the wrong type (%s); the rest keeps its defaults",
            configPathBytes().c_str(), e.what());
  }
}

void AppContext::loadLanguage() {
  Json::Value root;
  if (!readConfigDocument(root)) return;
  const Json::Value& language = root["language"];
  if (language.isString()) setLanguage(utf8ToWide(language.asString().c_str()));
}

// The new content is written beside the file and then takes its place, so that a crash or a
// full disk leaves the previous file whole.
void AppContext::saveConfig() {
  if (!programFolderIsOwn()) return;
  Json::StreamWriterBuilder builder;
  const std::string plain = Json::writeString(builder, buildDocument(*this));
  const std::string cipher = kiv::packEncrypt(configCipherKey, plain, configIv());
  if (!kiv::replaceFileContents(configFilePath(), cipher)) {
    const DWORD error = GetLastError();
    APP_LOG(kAppLogError, "[AppContext] cannot write %s: error %lu", configPathBytes().c_str(),
            static_cast<unsigned long>(error));
  }
}
