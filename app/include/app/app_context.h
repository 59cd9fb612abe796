// The application's single state object: the signed-in user, the cluster list, the products,
// the service's configuration sections, the language and the preferred protocol. Only the UI
// thread touches it; the configuration file "brimsel.cfg" is its persistent image.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct UserInfo {
  std::string deviceId;
  uint64_t uid = 0;  // 0: no user
  std::string password;
  std::string token;  // empty: not signed in
  int64_t expire = 0;  // end of the subscription, seconds since 1970; 0: none
};

struct ClusterInfo {
  std::vector<std::string> addresses;
  int32_t tunsockport = 0;
  int32_t socks5port = 0;
  std::string domain;
  bool freeuse = false;
  int32_t clusterid = 0;
  std::string showname;
};

struct ClusterRegion {
  std::string default_;  // id of the selected cluster; empty: none
  std::vector<std::pair<std::string, std::string>> clusterList;  // (id, display name) in service order
  std::map<std::string, std::vector<std::string>> clusterMap;    // id -> server URLs
  std::map<std::string, ClusterInfo> clusterInfoMap;             // never stored in the file
};

struct ProductInfo {
  std::string productId;
  std::string productName;
  int32_t price = 0;  // cents
  int64_t duration = 0;
  int32_t durationType = 0;
};

// The service's configuration sections: lines of a key, "=" and a value.
struct UpdateConfig {
  std::string minVersion;
  std::string maxVersion;
  std::string updateInfo;
  std::string downloadUrl;
  int32_t configVersion = 0;
  void parse(const std::string& text);
};

struct VpnConfig {
  std::string win_tip_text;
  std::string win_tip_url;
  std::string winfree_flow_text;
  std::string winfree_flow_text_url;
  std::string winpay_url;
  int32_t configVersion = 0;
  void parse(const std::string& text);
};

struct ClusterNameConfig {
  std::map<std::string, std::string> clusterNameMap;  // cluster id + ".zh" -> display name
  int32_t configVersion = 0;
  void parse(const std::string& text);
};

class AppContext {
 public:
  static AppContext& getInstance();

  // Start-up: the file, the device id, the networking library, the user, the gateway.
  bool init();
  void loadConfig();
  void saveConfig();
  // Only the stored language, for what the program says before it starts (a second start's
  // message); reads the file and changes nothing else.
  void loadLanguage();

  void clearUserInfo();
  void setUserInfo(const UserInfo& info);
  void setClusterRegion(const ClusterRegion& region);
  void setUpdateConfig(const UpdateConfig& config);
  void setVpnConfig(const VpnConfig& config);
  void setLanguage(const std::wstring& language) { language_ = language; }
  std::wstring getLanguage() const { return language_; }

  std::string clusterDisplayName(const std::string& id) const;

  UserInfo userInfo;
  ClusterRegion clusterRegion;
  std::vector<ProductInfo> productList;
  UpdateConfig updateConfig;
  VpnConfig vpnConfig;
  ClusterNameConfig clusterNameConfig;
  bool needRelogin = false;
  int32_t networkProtocol = 0;  // 0 UDP, 1 TCP

 private:
  AppContext() = default;
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  std::wstring language_ = L"zh_CN";
};

// The directory of the running executable, without a trailing separator.
std::wstring exeDirectory();
// Tests and tools run the program's state in a directory of their own; empty: the
// executable's directory again.
void setExeDirectoryOverride(const std::wstring& directory);

// Makes the executable's directory the current one, as the folder the program was started from
// (not wherever its name now leads); false, and logged, when it cannot be named or entered.
bool enterExeDirectory();

// The folder the program's files are read and written in, to put before their names: the
// override, else the current folder once the program has entered its own (so that each name
// resolves in the folder entered), else none (empty): then no file of the program is used.
std::wstring programFilesFolder();

// "brimsel.cfg" in programFilesFolder(); empty when there is none.
std::wstring configFilePath();

// Whether the program's folder is its own: it belongs to SYSTEM, the administrators or the
// program's user and no one else may add or replace files in it. Checked once for each folder
// (a line in the log when it is not so); otherwise no file there is read or written: not the
// configuration, the address cache or the route record, which anyone could have put there.
bool programFolderIsOwn();

// The folder the networking library reads and writes its address cache files in: the
// program's, or none (empty) when that is not its own.
std::wstring addressCacheFolder();

// CPUID leaf 0 and the system volume's serial number, as 42 hexadecimal and decimal digits.
std::string makeDeviceId();
