// The login window as the program builds it, headless: the application object with the
// program's resources and UI definition, the translator, a virtual clock, the state, the
// credential store and the message boxes kept in a scratch folder or recorded.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <platform/user_hooks.h>

#include "SWindow.h"
#include "app/app_log.h"
#include "app/login_wnd.h"

class LoginWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Builds the dialog the way the start-up loop does (window, then WM_INITDIALOG) and runs what
  // that posted.
  std::unique_ptr<CLoginWnd> Open();
  void Pump();
  void Advance(ULONGLONG ms, ULONGLONG step = 50);
  // Installs the language and lets the dialog re-translate and re-lay-out.
  void ApplyLanguage(CLoginWnd& dialog, const wchar_t* code);
  // Clicks the element's centre as the user would.
  void Click(CLoginWnd& dialog, const wchar_t* name);

  static LOOM::SWindow* Find(CLoginWnd& dialog, const wchar_t* name);
  static std::wstring TextOf(CLoginWnd& dialog, const wchar_t* name);
  static bool Visible(CLoginWnd& dialog, const wchar_t* name);
  static bool Enabled(CLoginWnd& dialog, const wchar_t* name);
  // Writes the dialog's picture to <build>/login-screens/<name>.png and returns the path.
  static std::string SaveScreen(CLoginWnd& dialog, const std::string& name);
  int CountLog(const std::string& part) const;

  std::string folder_;
  std::vector<platform::user::MessageBoxCall> boxes_;
  int boxAnswer_ = IDOK;
  std::vector<AppLogLine> lines_;
};

std::string narrowText(const std::wstring& text);
