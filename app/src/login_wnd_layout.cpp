// Fitting the login dialog to its language after every re-translation.
#include "SWindow.h"
#include "app/app_context.h"
#include "app/login_adaptive_layout.h"
#include "app/login_log.h"
#include "app/login_wnd.h"

using LOOM::SWindow;

namespace {

const wchar_t* const kTabNames[] = {L"btn_tab_email", L"btn_tab_account", L"btn_tab_anonymous"};
const wchar_t* const kLoginButtons[] = {L"btn_email_login", L"btn_account_login", L"btn_anonymous_login"};
const wchar_t* const kFittedTexts[] = {L"text_slogan",          L"text_login_agreement", L"text_login_with_email",
                                       L"text_login_with_account", L"text_anonymous_title", L"text_anonymous_desc"};

constexpr int kLinkGap = 5;
constexpr int kLinkRowSpacing = 20;

std::wstring textOf(SWindow* window) { return std::wstring(static_cast<const wchar_t*>(window->GetWindowText(FALSE))); }

}  // namespace

void CLoginWnd::ApplyAdaptiveLayout() {
  std::wstring language = AppContext::getInstance().getLanguage();
  if (language.empty()) language = L"zh_CN";
  const float m = languageWidthFactor(language);
  LOGIN_LOG(kAppLogInfo, "[ADAPTIVE] Language: %ls, width multiplier: %.2f", language.c_str(), static_cast<double>(m));

  // Every language starts from the layout as drawn: positions written for an earlier language
  // (a mirrored one above all) are put back first.
  if (layoutOriginals_.restore()) LOGIN_LOG(kAppLogInfo, "[ADAPTIVE] Restored the drawn layout");
  UpdateLayout();

  std::vector<SWindow*> tabs;
  for (const wchar_t* name : kTabNames) {
    if (SWindow* tab = Find(name)) tabs.push_back(tab);
  }
  if (!tabs.empty()) {
    SWindow* container = Find(L"tab_container");
    if (!container) {
      if (SWindow* email = Find(L"btn_tab_email")) container = email->GetParent();
    }
    if (container) {
      for (SWindow* tab : tabs) {
        fitWidthToText(tab, static_cast<int>(m * 80), static_cast<int>(m * 150), 20, &layoutOriginals_);
      }
      layoutButtonRow(container, tabs, &layoutOriginals_);
    }
  }

  for (const wchar_t* name : kLoginButtons) {
    if (SWindow* button = Find(name)) {
      fitWidthToText(button, static_cast<int>(m * 100), static_cast<int>(m * 300), 30, &layoutOriginals_);
    }
  }

  // The long languages' slogan gets its smaller font before it is measured for cutting.
  if (m > 1.2f) {
    if (SWindow* slogan = Find(L"text_slogan")) fitFontSize(slogan, textOf(slogan));
  }
  for (const wchar_t* name : kFittedTexts) {
    SWindow* window = Find(name);
    if (!window) continue;
    const std::wstring text = textOf(window);
    if (!text.empty()) ellipsizeText(window, text);
  }

  SWindow* privacy = Find(L"link_privacy");
  SWindow* terms = Find(L"link_terms");
  SWindow* conjunction = Find(L"text_and");
  if (privacy && terms && conjunction && privacy->GetParent()) {
    const int wP = measureText(privacy, textOf(privacy)).cx;
    const int wT = measureText(terms, textOf(terms)).cx;
    const int wA = measureText(conjunction, textOf(conjunction)).cx;
    // Where "and" is a letter written onto the next word (Arabic "و"), no gap may part them.
    const int gapAfterAnd = conjunctionJoinsNextWord(language) ? 0 : kLinkGap;
    const int total = wP + wA + wT + kLinkRowSpacing - (kLinkGap - gapAfterAnd);
    const RECT row = privacy->GetParent()->GetContentArea();
    const int x0 = ((row.right - row.left) - total) / 2;
    const RECT p = positionInParent(privacy);
    const RECT a = positionInParent(conjunction);
    const RECT t = positionInParent(terms);
    writePosition(privacy, x0, p.top, wP, p.bottom - p.top, &layoutOriginals_);
    writePosition(conjunction, x0 + wP + kLinkGap, a.top, wA, a.bottom - a.top, &layoutOriginals_);
    writePosition(terms, x0 + wP + kLinkGap + wA + gapAfterAnd, t.top, wT, t.bottom - t.top, &layoutOriginals_);
  }

  UpdateLayout();
  // Mirrored last, as a whole: the sized and centred rows keep their order from the reading
  // direction's start.
  if (isRtlLanguage(language)) {
    LOGIN_LOG(kAppLogInfo, "[ADAPTIVE] Applying RTL layout for %ls", language.c_str());
    mirrorChildPositions(this, &layoutOriginals_);
    UpdateLayout();
  }
  Invalidate();
  UpdateNow();
  LOGIN_LOG(kAppLogInfo, "[ADAPTIVE] Adaptive layout applied successfully");
}
