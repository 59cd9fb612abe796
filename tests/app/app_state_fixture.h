// A temporary directory that stands for the executable's, and the application state put back
// to what a fresh start has.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "app/app_context.h"

// AppContext is one shared instance, so whatever a test sets stays for the next unless it is put
// back here. A test that saves, resets and loads proves nothing about a member this function
// skips.
inline void resetAppContext() {
  AppContext& ctx = AppContext::getInstance();
  ctx.userInfo = UserInfo();
  ctx.clusterRegion = ClusterRegion();
  ctx.productList.clear();
  ctx.updateConfig = UpdateConfig();
  ctx.vpnConfig = VpnConfig();
  ctx.clusterNameConfig = ClusterNameConfig();
  ctx.needRelogin = false;
  ctx.networkProtocol = 0;
  ctx.setLanguage(L"zh_CN");
}

// A file that cannot be opened gives an empty string, not an error.
inline std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class AppStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the directory's name over the six X's, so this must be a writable array.
    char pattern[] = "/tmp/harlune-app-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setExeDirectoryOverride(std::wstring(dir_.begin(), dir_.end()));
    resetAppContext();
  }
  void TearDown() override {
    // Cleared first, so that nothing resolves to the directory about to be deleted.
    setExeDirectoryOverride(std::wstring());
    resetAppContext();
    std::system(("rm -rf " + dir_).c_str());
  }
  std::string configPath() const { return dir_ + "/brimsel.cfg"; }

  std::string dir_;
};
