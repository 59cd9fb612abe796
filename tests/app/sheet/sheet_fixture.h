// The screenshot sheet: the program's windows drawn headless as the program sets the framework
// up (system resources included), in each of the thirteen languages. Each picture is kept under
// the build folder, compared with its committed reference, and checked for glyphs that no font
// held; all pictures of a window are also put side by side on one sheet for a person to look at.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SHostWnd.h"

namespace sheet_test {

struct Picture {
  std::string label;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // blue, green, red, alpha; opaque
};

std::string narrow(const std::wstring& text);

class ScreenSheetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Handles the thread's messages, then lets the window's page slides end.
  void pump(DWORD ms = 0);
  // Clicks the named element's centre as a person would, then takes the pointer off the window
  // so that no hover stays in the picture.
  void click(LOOM::SHostWnd& window, const wchar_t* name);
  // The window as drawn, over a dark desktop.
  Picture capture(LOOM::SHostWnd& window, const std::string& label);
  // Keeps the picture (<build>/screen-sheet/<label>.png), compares it with its reference and
  // fails on every text that was drawn with boxes since the last reset.
  void check(const Picture& picture);
  // As check, without a reference: the further pages of a window, kept for a person to look at.
  void keep(const Picture& picture);
  // All pictures on one sheet, a row of `columns` at a time, at half their size.
  void keepSheet(const std::string& name, const std::vector<Picture>& pictures, int columns);

  std::string folder_;
};

}  // namespace sheet_test
