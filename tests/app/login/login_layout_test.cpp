// The login dialog in each of its thirteen languages: every text whole and inside its window,
// mirrored for Arabic and back again; the measuring and placing functions on the real dialog.
#include <gtest/gtest.h>

#include <cstdio>

#include "IRender.h"
#include "SApplication.h"
#include "app/language_manager.h"
#include "app/login_adaptive_layout.h"
#include "login_window_fixture.h"

namespace {

using LOOM::SWindow;

// Ties a window of the dialog to the key its text comes from. A key may serve two windows:
// login_button labels the buttons of both the e-mail and the account page, and anonymous_login
// labels a tab and a button, so each window is checked against its own width.
struct Keyed {
  const wchar_t* element;
  const wchar_t* key;
};
const Keyed kTexts[] = {
    {L"btn_tab_email", L"email_login"},         {L"btn_tab_account", L"account_login"},
    {L"btn_tab_anonymous", L"anonymous_login"}, {L"btn_email_login", L"login_button"},
    {L"btn_account_login", L"login_button"},    {L"btn_anonymous_login", L"anonymous_login"},
    {L"check_remember_email", L"remember_account"}, {L"check_remember_account", L"remember_account"},
    {L"link_forgot_password", L"forgot_password"},  {L"link_retrieve_account", L"retrieve_account"},
    {L"link_privacy", L"privacy_policy"},       {L"link_terms", L"terms_of_service"},
    {L"text_login_with_email", L"login_with_email"}, {L"text_login_with_account", L"login_with_account"},
    {L"text_anonymous_title", L"anonymous_title"}, {L"text_anonymous_desc", L"anonymous_desc_full"},
    {L"text_slogan", L"slogan"},                {L"text_login_agreement", L"login_agreement"},
    {L"text_and", L"and"},
};

// The lookup names no language and so follows the manager's current one; call this only after
// ApplyLanguage has switched it, or the comparison is made with the previous language's text.
std::wstring translated(const wchar_t* key) { return LanguageManager::GetInstance().Translate(key, L"dlg_login"); }

int textWidthIn(SWindow* window) {
  const RECT area = window->GetTextArea();
  return area.right - area.left;
}

// The height of the text wrapped between words into the window's text width, as it is drawn.
int wrappedHeightIn(SWindow* window, const std::wstring& text) {
  // Nothing is painted here, only measured, so a target of size 0 by 0 is enough.
  LOOM::IRenderTarget* target = nullptr;
  LOOM::IRenderFactory* factory = LOOM::SApplication::GetSingletonPtr()->GetRenderFactory();
  if (!factory->CreateRenderTarget(&target, 0, 0) || !target) return -1;
  // The window's own font has to be selected before measuring, since another font would wrap the
  // words at other places and give another height.
  if (LOOM::IFont* font = window->GetStyle().GetTextFont(0)) target->SelectObject(font);
  RECT rect = window->GetTextArea();
  // The window's own format flags make the text wrap as it does when drawn. DT_CALCRECT then moves
  // the bottom of the rectangle to the end of the last line instead of drawing, so bottom minus
  // top is the height needed.
  target->DrawText(text.c_str(), static_cast<int>(text.size()), &rect, window->GetTextFormat() | DT_CALCRECT);
  target->Release();
  return rect.bottom - rect.top;
}

// Relies on a wchar_t of 32 bits, in which U+1F512 is one element above 0xFFFF. Symbols up to
// U+FFFF count as ordinary text.
bool holdsEmoji(const std::wstring& text) {
  for (wchar_t c : text) {
    if (static_cast<unsigned long>(c) > 0xFFFF) return true;
  }
  return false;
}

// One dialog goes through the whole language table, so each language is laid out over what the one
// before it left behind, as when a user switches languages in the open window.
TEST_F(LoginWindowTest, EveryLanguageFitsEveryTextWhole) {
  auto dialog = Open();
  // The slogan's emoji: where the text engine draws them at their bitmap size instead of the
  // font's, no width can hold the slogan, and the dialog rightly cuts it.
  SWindow* slogan = Find(*dialog, L"text_slogan");
  // Compares an emoji with a capital M in the same window: with an M 12 pixels wide, an emoji
  // wider than 36 counts as oversized.
  const bool emojiOversized = measureText(slogan, L"\U0001F512").cx > 3 * measureText(slogan, L"M").cx;
  if (emojiOversized) std::printf("NOTE: emoji are drawn oversized here; texts holding them are not checked whole\n");
  for (const LanguageEntry& language : kLanguageTable) {
    const std::string code = narrowText(language.code);
    ApplyLanguage(*dialog, language.code);
    // Stops the test here, because translated() would otherwise supply the texts of another
    // language and every comparison below would mislead.
    ASSERT_EQ(LanguageManager::GetInstance().GetCurrentLanguage(), language.code) << code;
    for (const Keyed& entry : kTexts) {
      SWindow* window = Find(*dialog, entry.element);
      ASSERT_NE(window, nullptr);
      const std::wstring text = TextOf(*dialog, entry.element);
      // The layout shortens a text that does not fit, so a text equal to its full translation was
      // not cut. Texts with oversized emoji skip only this comparison; the shortened text must
      // still fit its window below.
      if (!(emojiOversized && holdsEmoji(translated(entry.key)))) {
        EXPECT_EQ(text, translated(entry.key)) << code << " " << narrowText(entry.element) << " was cut";
      }
      const RECT r = window->GetWindowRect();
      // A window at least 40 pixels high is taken to hold several lines and is checked by height,
      // a lower one as a single line by width.
      if (r.bottom - r.top >= 40) {
        // The description wraps between words: every line of it inside the window.
        const RECT area = window->GetTextArea();
        EXPECT_LE(wrappedHeightIn(window, text), area.bottom - area.top)
            << code << " " << narrowText(entry.element) << ": \"" << narrowText(text) << "\" runs out of lines";
        // The width check must be skipped for wrapped text: measured as one line, it may be far
        // wider than the window and still be drawn whole.
        continue;
      }
      EXPECT_LE(measureText(window, text).cx, textWidthIn(window))
          << code << " " << narrowText(entry.element) << ": \"" << narrowText(text) << "\" overflows";
    }
    // The tabs share their header without overlapping.
    const RECT a = Find(*dialog, L"btn_tab_email")->GetWindowRect();
    const RECT b = Find(*dialog, L"btn_tab_account")->GetWindowRect();
    const RECT c = Find(*dialog, L"btn_tab_anonymous")->GetWindowRect();
    const RECT header = Find(*dialog, L"btn_tab_email")->GetParent()->GetWindowRect();
    const bool rtl = isRtlLanguage(language.code);
    // In a right-to-left language the first tab is the rightmost, so the neighbours swap roles.
    // With the first tab at 200 to 260, the second must end at 200 or before; from left to right
    // it must start at 260 or after. Touching edges are allowed.
    EXPECT_LE(rtl ? b.right : a.right, rtl ? a.left : b.left) << code;
    EXPECT_LE(rtl ? c.right : b.right, rtl ? b.left : c.left) << code;
    // The outer tabs change sides with the direction, so the smaller left edge and the larger
    // right edge give the row's extent either way.
    EXPECT_GE(std::min(a.left, c.left), header.left) << code;
    EXPECT_LE(std::max(a.right, c.right), header.right) << code;
    // Each sign-in page in this language, kept for a person to look at.
    const wchar_t* const tabs[] = {L"btn_tab_email", L"btn_tab_account", L"btn_tab_anonymous"};
    const char* const pages[] = {"email", "account", "anonymous"};
    for (int mode = 0; mode < 3; ++mode) {
      Click(*dialog, tabs[mode]);
      SaveScreen(*dialog, std::string(pages[mode]) + "-" + code);
    }
    // Goes back to the e-mail page, so that every language starts from the same page.
    Click(*dialog, tabs[0]);
  }
}

// The English rectangles taken first are the reference for the whole test: Arabic must move the
// windows away from them, a repeated translation must not move them again, and English must bring
// them back exactly.
TEST_F(LoginWindowTest, ArabicMirrorsAndTheNextLanguageUnmirrors) {
  auto dialog = Open();
  ApplyLanguage(*dialog, L"en_US");
  const RECT closeLtr = Find(*dialog, L"btn_close")->GetWindowRect();
  const RECT rememberLtr = Find(*dialog, L"check_remember_email")->GetWindowRect();
  // Holds the whole rectangle, not just a width. The qualified call picks the SWindow version of
  // the method, the class through which the children's rectangles are read too.
  const RECT width = dialog->LOOM::SWindow::GetWindowRect();
  ApplyLanguage(*dialog, L"ar_SA");
  const RECT closeRtl = Find(*dialog, L"btn_close")->GetWindowRect();
  const RECT rememberRtl = Find(*dialog, L"check_remember_email")->GetWindowRect();
  EXPECT_TRUE(Find(*dialog, L"text_login_with_email")->GetTextFormat() & DT_RIGHT) << "Arabic reads from the right";
  const int middle = (width.left + width.right) / 2;
  EXPECT_LT(closeLtr.right, middle);
  EXPECT_GT(closeRtl.left, middle);
  // The close button changes halves, left in English and right in Arabic, but an equal width shows
  // that it was moved and not stretched.
  EXPECT_EQ(closeRtl.right - closeRtl.left, closeLtr.right - closeLtr.left);
  EXPECT_GT(rememberRtl.left, rememberLtr.left);
  // Arabic "and" is a letter written onto the next word: it touches the terms link on its left,
  // where English leaves a gap between words.
  const RECT andRtl = Find(*dialog, L"text_and")->GetWindowRect();
  const RECT termsRtl = Find(*dialog, L"link_terms")->GetWindowRect();
  const RECT privacyRtl = Find(*dialog, L"link_privacy")->GetWindowRect();
  // Read from the right, the order is privacy link, "and", terms link. With "and" at 100 to 110,
  // the terms link ends at 100 and the privacy link starts at 115: the gap of 5 stays on one side
  // only.
  EXPECT_EQ(termsRtl.right, andRtl.left);
  EXPECT_EQ(andRtl.right + 5, privacyRtl.left);
  for (int mode = 0; mode < 3; ++mode) {
    const wchar_t* tabs[] = {L"btn_tab_email", L"btn_tab_account", L"btn_tab_anonymous"};
    Click(*dialog, tabs[mode]);
    SaveScreen(*dialog, "page" + std::to_string(mode) + "-ar_SA");
  }
  Click(*dialog, L"btn_tab_email");
  // A second re-translation in Arabic keeps the mirrored layout (it does not flip back).
  PostMessageW(dialog->GetHwnd(), UM_SETLANGUAGE, 0, 0);
  // The message was posted, not sent, so the dialog handles it only when the queue is pumped.
  Pump();
  EXPECT_EQ(Find(*dialog, L"btn_close")->GetWindowRect().left, closeRtl.left);

  ApplyLanguage(*dialog, L"en_US");
  const RECT closeBack = Find(*dialog, L"btn_close")->GetWindowRect();
  // All four edges are compared, so even an offset of one pixel left over from the two switches
  // fails.
  EXPECT_TRUE(EqualRect(&closeBack, &closeLtr));
  const RECT rememberBack = Find(*dialog, L"check_remember_email")->GetWindowRect();
  EXPECT_TRUE(EqualRect(&rememberBack, &rememberLtr));
  EXPECT_EQ(Find(*dialog, L"text_and")->GetWindowRect().right + 5, Find(*dialog, L"link_terms")->GetWindowRect().left);
  // A heading as wide as its page keeps its place when mirrored, and its text goes back to the left.
  EXPECT_FALSE(Find(*dialog, L"text_login_with_email")->GetTextFormat() & DT_RIGHT);
  for (int mode = 0; mode < 3; ++mode) {
    const wchar_t* tabs[] = {L"btn_tab_email", L"btn_tab_account", L"btn_tab_anonymous"};
    Click(*dialog, tabs[mode]);
    SaveScreen(*dialog, "page" + std::to_string(mode) + "-en_US");
  }
}

TEST_F(LoginWindowTest, EllipsisKeepsTheLongestPrefixThatFits) {
  auto dialog = Open();
  SWindow* slogan = Find(*dialog, L"text_slogan");
  const int width = slogan->GetWindowRect().right - slogan->GetWindowRect().left;
  // Adds letters as long as one more still fits, so the result is the longest fitting run and one
  // further letter overflows. In a window of 100 with letters 12 wide, that is 8 letters (96), and
  // 9 (108) must be cut.
  std::wstring fits = L"W";
  while (measureText(slogan, fits + L"W").cx <= width) fits += L"W";
  ellipsizeText(slogan, fits);
  EXPECT_EQ(TextOf(*dialog, L"text_slogan"), fits);
  const std::wstring longer = fits + L"W";
  ellipsizeText(slogan, longer);
  const std::wstring cut = TextOf(*dialog, L"text_slogan");
  // At least one letter must remain before the three dots. It also keeps the subtractions from the
  // unsigned size below from wrapping round.
  ASSERT_GE(cut.size(), 4u);
  EXPECT_EQ(cut.substr(cut.size() - 3), L"...");
  EXPECT_LE(measureText(slogan, cut).cx, width);
  // The cut text keeps size minus 3 letters, so size minus 2 takes one more. For five letters and
  // the dots, size 8, six letters and the dots must be too wide.
  EXPECT_GT(measureText(slogan, longer.substr(0, cut.size() - 2) + L"...").cx, width) << "not the longest prefix";

  // A window narrower than the dots gets the dots alone.
  writePosition(slogan, 0, 130, 4, 22);
  // The layout has to run first, so that ellipsizeText works with the new, narrow width.
  dialog->UpdateLayout();
  ellipsizeText(slogan, L"Fast");
  EXPECT_EQ(TextOf(*dialog, L"text_slogan"), L"...");
}

TEST_F(LoginWindowTest, AButtonRowShrinksInProportionOnlyWhenItMustAndMirroringTwiceIsNoChange) {
  auto dialog = Open();
  SWindow* header = Find(*dialog, L"btn_tab_email")->GetParent();
  std::vector<SWindow*> tabs = {Find(*dialog, L"btn_tab_email"), Find(*dialog, L"btn_tab_account"),
                                Find(*dialog, L"btn_tab_anonymous")};
  const wchar_t* shortTexts[] = {L"A", L"BB", L"CCC"};
  for (int i = 0; i < 3; ++i) tabs[i]->SetWindowText(shortTexts[i]);
  layoutButtonRow(header, tabs);
  dialog->UpdateLayout();
  const RECT content = header->GetContentArea();
  // Follows the row from the left: each button is its text width plus 20, with a gap of 5 after
  // it. Texts 10, 20 and 30 wide starting at 0 give buttons at 0 to 30, 35 to 75 and 80 to 130.
  int x = content.left;
  for (int i = 0; i < 3; ++i) {
    const RECT r = tabs[i]->GetWindowRect();
    EXPECT_EQ(r.left, x) << i;
    EXPECT_EQ(r.right - r.left, measureText(tabs[i], shortTexts[i]).cx + 20) << i;
    x = r.right + 5;
  }
  // Three equal texts too long for the header force the row to shrink. As they ask for equal
  // widths, shrinking in proportion must leave the first and last button equally wide.
  const std::wstring longText(40, L'M');
  for (SWindow* tab : tabs) tab->SetWindowText(longText.c_str());
  layoutButtonRow(header, tabs);
  dialog->UpdateLayout();
  const RECT last = tabs[2]->GetWindowRect();
  EXPECT_LE(last.right, content.right);
  EXPECT_EQ(tabs[0]->GetWindowRect().right - tabs[0]->GetWindowRect().left,
            last.right - last.left);

  const RECT before = Find(*dialog, L"link_forgot_password")->GetWindowRect();
  mirrorChildPositions(dialog.get());
  dialog->UpdateLayout();
  const RECT mirrored = Find(*dialog, L"link_forgot_password")->GetWindowRect();
  // Without this check, a mirroring that moved nothing would also pass the comparison after the
  // second call.
  EXPECT_NE(mirrored.left, before.left);
  mirrorChildPositions(dialog.get());
  dialog->UpdateLayout();
  const RECT back = Find(*dialog, L"link_forgot_password")->GetWindowRect();
  EXPECT_TRUE(EqualRect(&back, &before));
}

TEST(LoginLanguageFactors, TableAndDirection) {
  EXPECT_FLOAT_EQ(languageWidthFactor(L"de_DE"), 1.35f);
  EXPECT_FLOAT_EQ(languageWidthFactor(L"fr_FR"), 1.2f);
  EXPECT_FLOAT_EQ(languageWidthFactor(L"zh_TW"), 0.7f);
  EXPECT_FLOAT_EQ(languageWidthFactor(L"it_IT"), 1.0f);
  // The lookup is case-sensitive: a code in the wrong case gets the default 1.0, like a language
  // with no factor of its own.
  EXPECT_FLOAT_EQ(languageWidthFactor(L"de_de"), 1.0f);
  EXPECT_TRUE(isRtlLanguage(L"ar_SA"));
  EXPECT_TRUE(isRtlLanguage(L"he"));
  EXPECT_FALSE(isRtlLanguage(L"AR_SA"));
  EXPECT_FALSE(isRtlLanguage(L"en_US"));
  // The cast drops the fraction, so the product has to be computed in float. 0.7f lies just below
  // 0.7, and times 80 it is about 55.999999, which float rounds to 56; in double it would be cut
  // to 55.
  EXPECT_EQ(static_cast<int>(languageWidthFactor(L"zh_CN") * 80), 56);
  EXPECT_EQ(static_cast<int>(languageWidthFactor(L"de_DE") * 300), 405);
}

}  // namespace
