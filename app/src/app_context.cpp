/*
 * Keeps the program's one settings object: each setter replaces its part in memory and calls
 * saveConfig before it returns.
 */
#include "app/app_context.h"

#include "app/country_names.h"

AppContext& AppContext::getInstance() {
  static AppContext instance;
  return instance;
}

// The device id stays, because init compares it at the next start.
void AppContext::clearUserInfo() {
  userInfo.token.clear();
  userInfo.password.clear();
  userInfo.uid = 0;
  userInfo.expire = 0;
  saveConfig();
}

void AppContext::setUserInfo(const UserInfo& info) {
  userInfo = info;
  saveConfig();
}

void AppContext::setClusterRegion(const ClusterRegion& region) {
  clusterRegion = region;
  saveConfig();
}

void AppContext::setUpdateConfig(const UpdateConfig& config) {
  updateConfig = config;
  saveConfig();
}

void AppContext::setVpnConfig(const VpnConfig& config) {
  vpnConfig = config;
  saveConfig();
}

// For "us.west" the name is looked up as "us.west.zh", else the id itself is shown; the prefix is
// "us", or the whole id when it has no dot.
std::string AppContext::clusterDisplayName(const std::string& id) const {
  auto named = clusterNameConfig.clusterNameMap.find(id + ".zh");
  const std::string name = named != clusterNameConfig.clusterNameMap.end() ? named->second : id;
  const std::string prefix = id.substr(0, id.find('.'));
  return countryNameZh(prefix) + " - " + name;
}
