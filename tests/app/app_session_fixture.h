// A test of the whole core against the service: the namespaces with the service running, the
// test thread in the client namespace as the UI thread, the state in a scratch directory, and
// the core started the way the program starts it.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app_context.h"
#include "app/kivnet_facade.h"
#include "headless_client.h"
#include "service_namespaces.h"

class AppSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!ns_.up(&reason)) GTEST_SKIP() << reason;
    // The engine writes its log into the current directory, the state goes next to the
    // executable: both into the scratch directory.
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) cwd_ = cwd;
    ASSERT_EQ(chdir(ns_.scratch().c_str()), 0);
    setExeDirectoryOverride(std::wstring(ns_.scratch().begin(), ns_.scratch().end()));
    before_ = apptest::networkState();
    client_ = std::make_unique<headless::HeadlessClient>();
    ASSERT_TRUE(AppContext::getInstance().init());
  }

  void TearDown() override {
    client_.reset();
    // As the program ends: no thread of the library runs on into the process's exit.
    KivNet::endKivNet();
    if (!cwd_.empty()) {
      if (chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << cwd_;
    }
    setExeDirectoryOverride(std::wstring());
    ns_.down();
  }

  void signIn(const std::string& email, const std::string& password) {
    std::string why;
    ASSERT_TRUE(client_->signInByEmail(email, password, &why)) << why;
    ASSERT_TRUE(client_->fetchClusters(&why)) << why;
  }

  apptest::ServiceNamespaces ns_;
  std::unique_ptr<headless::HeadlessClient> client_;
  std::string before_;
  std::string cwd_;
};
