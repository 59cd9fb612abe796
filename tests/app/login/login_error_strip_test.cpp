// Every error text of the login window, in every language, read whole in the error strip: wrapped
// between words (pango's line-break opportunities are the judge, the strip's own font measures),
// no line wider than the strip's text and every line inside the strip's band; and the strip as the
// dialog lays it out holds the text as it draws it.
#include <pango/pango.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "IRender.h"
#include "SApplication.h"
#include "app/language_manager.h"
#include "app/login_adaptive_layout.h"
#include "app/text_convert.h"
#include "login_window_fixture.h"

namespace {

using LOOM::SWindow;

// Every error the window has; the codes as wide as an int32 code can be.
const wchar_t* const kErrorKeys[] = {
    L"error_invalid_email",   L"error_invalid_password",      L"error_invalid_account",
    L"error_login_failed_code", L"error_wrong_password",       L"error_account_not_exist",
    L"error_account_frozen",  L"error_response_parse",        L"error_anonymous_failed_code",
    L"error_anonymous_parse", L"error_anonymous_failed",      L"error_login_failed"};

std::wstring errorText(const wchar_t* key) {
  std::wstring text = LanguageManager::GetInstance().Translate(key, L"dlg_login");
  const size_t code = text.find(L"%d");
  if (code != std::wstring::npos) text.replace(code, 2, std::to_wstring(INT_MIN));
  return text;
}

bool isHangul(wchar_t c) { return c >= 0xAC00 && c <= 0xD7A3; }

// Where a line may begin, by pango's rules for the language: whole words, never inside one. Korean
// is kept stricter than the line-breaking rules' default, as its words stay whole between spaces.
std::vector<bool> lineBreaksBefore(const std::wstring& text, const std::wstring& code) {
  const std::string utf8 = wideToUtf8(text.c_str());
  const std::string language = wideToUtf8(code.substr(0, 2).c_str());
  std::vector<PangoLogAttr> attrs(text.size() + 1);
  pango_get_log_attrs(utf8.c_str(), static_cast<int>(utf8.size()), -1, pango_language_from_string(language.c_str()),
                      attrs.data(), static_cast<int>(attrs.size()));
  std::vector<bool> breaks(text.size() + 1);
  for (size_t i = 0; i < attrs.size(); ++i) {
    breaks[i] = attrs[i].is_line_break && !(i > 0 && i < text.size() && isHangul(text[i - 1]) && isHangul(text[i]));
  }
  return breaks;
}

std::wstring trimEnd(std::wstring s) {
  while (!s.empty() && s.back() == L' ') s.pop_back();
  return s;
}

// The text wrapped greedily at whole words into the width, as a word-breaking layout does.
std::vector<std::wstring> wrapWholeWords(SWindow* window, const std::wstring& text, const std::wstring& code,
                                         int width) {
  const std::vector<bool> breaks = lineBreaksBefore(text, code);
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = 0;
    for (size_t b = start + 1; b <= text.size(); ++b) {
      if (b < text.size() && !breaks[b]) continue;
      const int w = measureText(window, trimEnd(text.substr(start, b - start))).cx;
      if (w <= width || end == 0) end = b;
      if (w > width) break;
    }
    lines.push_back(trimEnd(text.substr(start, end - start)));
    start = end;
  }
  return lines;
}

// The text as the window draws it: its format, wrapped into its own width.
RECT drawnExtent(SWindow* window, const std::wstring& text) {
  RECT rect = window->GetTextArea();
  const int width = rect.right - rect.left;
  rect = RECT{0, 0, width, 0};
  LOOM::IRenderTarget* target = nullptr;
  LOOM::SApplication::GetSingletonPtr()->GetRenderFactory()->CreateRenderTarget(&target, 0, 0);
  if (!target) return rect;
  if (LOOM::IFont* font = window->GetStyle().GetTextFont(0)) target->SelectObject(font);
  target->DrawText(text.c_str(), static_cast<int>(text.size()), &rect, window->GetTextFormat() | DT_CALCRECT);
  target->Release();
  return rect;
}

TEST_F(LoginWindowTest, EveryErrorOfEveryLanguageIsReadWholeInTheStrip) {
  auto dialog = Open();
  for (const LanguageEntry& language : kLanguageTable) {
    const std::string code = narrowText(language.code);
    ApplyLanguage(*dialog, language.code);
    SWindow* text = Find(*dialog, L"text_error");
    SWindow* strip = Find(*dialog, L"error_container");
    ASSERT_TRUE(text && strip);
    std::wstring longest;
    for (const wchar_t* key : kErrorKeys) {
      const std::wstring message = errorText(key);
      SCOPED_TRACE(code + " " + narrowText(key) + ": \"" + narrowText(message) + "\"");
      dialog->ShowError(message);
      Pump();
      ASSERT_TRUE(Visible(*dialog, L"error_container"));
      const RECT band = strip->GetWindowRect();
      const RECT area = text->GetTextArea();
      const int width = area.right - area.left;
      EXPECT_GE(width, (band.right - band.left) - 2 * 12 - 1) << "the text has the strip's width less its margins";

      // Whole words: every line fits the width, and all of them fit the band.
      const std::vector<std::wstring> lines = wrapWholeWords(text, message, language.code, width);
      const int lineHeight = measureText(text, message).cy;
      for (const std::wstring& line : lines) {
        EXPECT_LE(measureText(text, line).cx, width) << "the word \"" << narrowText(line) << "\" is wider than the strip";
      }
      EXPECT_LE(static_cast<int>(lines.size()) * lineHeight, band.bottom - band.top)
          << lines.size() << " lines of " << lineHeight << " pixels";

      // As laid out and drawn: the text's window inside the band, holding every drawn line.
      const RECT drawn = drawnExtent(text, message);
      const RECT placed = text->GetWindowRect();
      EXPECT_GE(placed.top, band.top);
      EXPECT_LE(placed.bottom, band.bottom);
      EXPECT_LE(drawn.bottom - drawn.top, area.bottom - area.top) << "lines drawn below the text's window";
      EXPECT_LE(drawn.right - drawn.left, width);
      // Centred on the band: one line or two.
      EXPECT_LE(std::abs((placed.top + placed.bottom) - (band.top + band.bottom)), 2);
      if (measureText(text, message).cx > measureText(text, longest).cx) longest = message;
    }
    dialog->ShowError(longest);
    Pump();
    SaveScreen(*dialog, "strip-longest-" + code);
  }
}

}  // namespace
