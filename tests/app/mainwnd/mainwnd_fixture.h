// The main window as the program opens it, headless, against the service in its namespace: the
// framework set up as the program sets it up (without the system resource library, so that
// message boxes reach the test's answerer), the state in a scratch directory, a signed-in
// demo user, and helpers that pump the UI thread until something holds.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <platform/user_hooks.h>

#include "app/mainwnd.h"
#include "app/ui_framework.h"
#include "service_namespaces.h"

namespace mainwnd_test {

std::string narrow(const std::wstring& text);

class MainWndTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs in the client namespace before the program's parts start (and sign in to the service).
  virtual void beforeProgramStarts() {}
  // Creates the window as the start-up loop does and waits for the cluster list.
  void openMainWindow();
  // Handles the UI thread's messages until done holds; false after the time-out.
  bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 20000);
  void pumpFor(DWORD ms);

  LOOM::SWindow* control(const wchar_t* name) const;
  std::string textOf(const wchar_t* name) const;
  // The name of the page a tab control shows.
  std::string pageOf(const wchar_t* tabctrl) const;
  // A command event from a named button, as a click makes it.
  void click(const wchar_t* name);
  // Keeps a picture of the window under the build folder (tests/app/shots/<name>.png).
  void keepShot(const std::string& name);

  apptest::ServiceNamespaces ns_;
  UiFramework framework_;
  std::unique_ptr<MainWnd> window_;
  std::vector<platform::user::MessageBoxCall> boxes_;
  int boxAnswer_ = IDOK;
  std::string cwd_;
  std::string before_;
};

}  // namespace mainwnd_test
