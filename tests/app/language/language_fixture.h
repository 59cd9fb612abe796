// An application object with a translator manager and the program's resources (those packed
// into the test program), the application's log lines kept, and the configuration file in a
// folder of the test's own.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SApplication.h"
#include "app/app_log.h"

class LanguageFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Lines of the category "language" that contain the text.
  int countLines(const std::string& part) const;
  std::wstring translate(const wchar_t* key, const wchar_t* context);

  LOOM::SApplication* app_ = nullptr;
  std::vector<AppLogLine> lines_;
  std::string folder_;
};

std::string narrow(const std::wstring& text);
