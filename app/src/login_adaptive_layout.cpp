#include "app/login_adaptive_layout.h"

#include <cstdio>

#include "IRender.h"
#include "SApplication.h"
#include "SFontPool.h"
#include "SWindow.h"
#include "SWindowMgr.h"
#include "SRefPtr.h"

using LOOM::SWindow;

namespace {

constexpr int kButtonGap = 5;
constexpr int kButtonPadding = 20;

LOOM::IFont* textFontOf(SWindow* window) {
  if (LOOM::IFont* font = window->GetStyle().GetTextFont(0)) return font;
  LOOM::SFontPool* pool = LOOM::SFontPool::GetSingletonPtr();
  return pool ? pool->FindOrCreateFont(L"", window->GetScale()) : nullptr;
}

SIZE measureWithFont(LOOM::IFont* font, const wchar_t* text, int length) {
  SIZE size{0, 0};
  LOOM::SApplication* app = LOOM::SApplication::GetSingletonPtr();
  LOOM::IRenderFactory* factory = app ? app->GetRenderFactory() : nullptr;
  LOOM::IRenderTarget* target = nullptr;
  if (length <= 0 || !factory || !factory->CreateRenderTarget(&target, 0, 0) || !target) return size;
  if (font) target->SelectObject(font);
  target->MeasureText(text, length, &size);
  target->Release();
  return size;
}

int lineWidth(SWindow* window, const std::wstring& text, size_t length) {
  return measureWithFont(textFontOf(window), text.c_str(), static_cast<int>(length)).cx;
}

int widthOf(const RECT& r) { return r.right - r.left; }

// Multi-line texts wrap at any character and leave this much between their lines.
constexpr int kLineSpacing = 4;

// The lines a text takes wrapped at any character into the width (at least one character a
// line, so that a width narrower than one character still ends).
int wrappedLineCount(SWindow* window, const std::wstring& text, int width) {
  int lines = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t best = 1;
    long lo = 1;
    long hi = static_cast<long>(text.size() - start);
    while (lo <= hi) {
      const long mid = (lo + hi) / 2;
      if (measureWithFont(textFontOf(window), text.c_str() + start, static_cast<int>(mid)).cx <= width) {
        best = static_cast<size_t>(mid);
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    start += best;
    ++lines;
  }
  return lines;
}
int heightOf(const RECT& r) { return r.bottom - r.top; }

SWindow* windowOf(unsigned handle) {
  LOOM::SWindowMgr* manager = LOOM::SWindowMgr::GetSingletonPtr();
  return manager ? manager->LookupWindow(handle) : nullptr;
}

void setPos(SWindow* window, int left, int top, int width, int height) {
  wchar_t pos[64];
  std::swprintf(pos, sizeof pos / sizeof pos[0], L"%d,%d,@%d,@%d", left, top, width, height);
  window->ApplyAttribute(L"pos", pos, TRUE);
  // The rectangle is final: an offset the layout gave the window (a share of its own size)
  // would move it once more.
  window->ApplyAttribute(L"offset", L"0,0", TRUE);
  // The loading form only stores the position: the parent places its children again at the
  // next layout pass.
  if (SWindow* parent = window->GetParent()) parent->RequestLayout(parent, TRUE);
}

const wchar_t* alignmentOf(SWindow* window) {
  const UINT format = window->GetTextFormat();
  if (format & DT_CENTER) return L"center";
  if (format & DT_RIGHT) return L"right";
  return L"left";
}

}  // namespace

void LayoutOriginals::remember(SWindow* window) {
  if (!window) return;
  auto [it, added] = originals_.emplace(window->GetHandle(), Original{true, positionInParent(window), alignmentOf(window)});
  if (!added && !it->second.hasPosition) {
    it->second.hasPosition = true;
    it->second.position = positionInParent(window);
  }
}

void LayoutOriginals::rememberAlignment(SWindow* window) {
  if (!window) return;
  originals_.emplace(window->GetHandle(), Original{false, RECT{}, alignmentOf(window)});
}

bool LayoutOriginals::restore() const {
  bool any = false;
  for (const auto& [handle, original] : originals_) {
    if (SWindow* window = windowOf(handle)) {
      const RECT& r = original.position;
      if (original.hasPosition) setPos(window, r.left, r.top, widthOf(r), heightOf(r));
      if (alignmentOf(window) != original.align) window->ApplyAttribute(L"align", original.align, TRUE);
      any = true;
    }
  }
  return any;
}

SIZE measureText(SWindow* window, const std::wstring& text, int maxWidth) {
  if (!window || text.empty()) return SIZE{0, 0};
  SIZE size = measureWithFont(textFontOf(window), text.c_str(), static_cast<int>(text.size()));
  if (maxWidth != INT_MAX && maxWidth > 0 && size.cx > maxWidth) {
    const long lines = (size.cx + maxWidth - 1) / maxWidth;
    return SIZE{maxWidth, size.cy * lines};
  }
  return size;
}

RECT positionInParent(SWindow* window) {
  RECT r = window->GetWindowRect();
  if (SWindow* parent = window->GetParent()) {
    const RECT content = parent->GetContentArea();
    OffsetRect(&r, -content.left, -content.top);
  }
  return r;
}

void writePosition(SWindow* window, int left, int top, int width, int height, LayoutOriginals* originals) {
  if (!window) return;
  if (originals) originals->remember(window);
  setPos(window, left, top, width, height);
}

void fitWidthToText(SWindow* window, int minWidth, int maxWidth, int padding, LayoutOriginals* originals) {
  if (!window) return;
  const std::wstring text(static_cast<const wchar_t*>(window->GetWindowText(FALSE)));
  if (text.empty()) return;
  const int textWidth = measureText(window, text, maxWidth - padding > 0 ? maxWidth - padding : 1).cx;
  int width = textWidth + padding;
  if (width > maxWidth) width = maxWidth;
  if (width < minWidth) width = minWidth;
  const RECT r = positionInParent(window);
  writePosition(window, r.left + (widthOf(r) - width) / 2, r.top, width, heightOf(r), originals);
}

void layoutButtonRow(SWindow* container, const std::vector<SWindow*>& buttons, LayoutOriginals* originals) {
  if (!container || buttons.empty()) return;
  const RECT content = container->GetContentArea();
  const int available = widthOf(content) - kButtonGap * (static_cast<int>(buttons.size()) - 1);
  std::vector<int> widths;
  int total = 0;
  for (SWindow* button : buttons) {
    const std::wstring text(static_cast<const wchar_t*>(button->GetWindowText(FALSE)));
    widths.push_back(measureText(button, text).cx + kButtonPadding);
    total += widths.back();
  }
  int x = 0;
  for (size_t i = 0; i < buttons.size(); ++i) {
    int width = widths[i];
    if (total >= available && total > 0) {
      width = static_cast<int>(static_cast<float>(widths[i]) / static_cast<float>(total) * static_cast<float>(available));
    }
    const RECT r = positionInParent(buttons[i]);
    writePosition(buttons[i], x, r.top, width, heightOf(r), originals);
    x += width + kButtonGap;
  }
}

void fitFontSize(SWindow* window, const std::wstring& text) {
  if (!window) return;
  const int available = widthOf(window->GetWindowRect());
  LOOM::SFontPool* pool = LOOM::SFontPool::GetSingletonPtr();
  int chosen = 10;
  for (int size = 12; size >= 10 && pool; --size) {
    // Measured at the window's own scale: that is the font it will draw with.
    LOOM::IFont* font = pool->FindOrCreateFont((L"size:" + std::to_wstring(size)).c_str(), window->GetScale());
    if (measureWithFont(font, text.c_str(), static_cast<int>(text.size())).cx <= available) {
      chosen = size;
      break;
    }
  }
  window->ApplyAttribute(L"font", (L"size:" + std::to_wstring(chosen)).c_str(), FALSE);
}

void ellipsizeText(SWindow* window, const std::wstring& text) {
  if (!window) return;
  const RECT r = window->GetWindowRect();
  const int available = widthOf(r);
  const std::wstring dots = L"...";
  const int lineHeight = measureText(window, text).cy;
  const int maxLines = lineHeight > 0 ? (heightOf(r) + kLineSpacing) / (lineHeight + kLineSpacing) : 1;
  // A window tall enough for several lines wraps its text: it is cut only where the wrapped
  // text runs out of lines, not at the end of the first one.
  auto fits = [&](const std::wstring& candidate) {
    if (maxLines >= 2) return wrappedLineCount(window, candidate, available) <= maxLines;
    return lineWidth(window, candidate, candidate.size()) <= available;
  };
  if (fits(text)) {
    window->SetWindowText(text.c_str());
    return;
  }
  size_t best = 0;
  long lo = 0;
  long hi = static_cast<long>(text.size());
  while (lo <= hi) {
    const long mid = (lo + hi) / 2;
    if (fits(text.substr(0, static_cast<size_t>(mid)) + dots)) {
      best = static_cast<size_t>(mid);
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  window->SetWindowText((text.substr(0, best) + dots).c_str());
}

bool isRtlLanguage(const std::wstring& code) {
  static const wchar_t* const kRtl[] = {L"ar_SA", L"ar", L"he_IL", L"he", L"fa_IR", L"fa", L"ur_PK", L"ur"};
  for (const wchar_t* rtl : kRtl) {
    if (code == rtl) return true;
  }
  return false;
}

void mirrorChildPositions(SWindow* window, LayoutOriginals* originals) {
  if (!window) return;
  const int width = widthOf(window->GetContentArea());
  for (SWindow* child = window->GetRelative(LOOM::GSW_FIRSTCHILD); child;
       child = child->GetRelative(LOOM::GSW_NEXTSIBLING)) {
    const RECT r = positionInParent(child);
    // A window centred across its parent is its own mirror image: it keeps the position it was
    // drawn with, and a height that follows its content (the error strip's lines) keeps doing so.
    if (width - r.right != r.left) writePosition(child, width - r.right, r.top, widthOf(r), heightOf(r), originals);
    // Text that kept to one side keeps to the other: the reading direction's start. Not so
    // in check and radio boxes, whose box stays before the text and would lose its label.
    const wchar_t* align = alignmentOf(child);
    if (align[0] != L'c' && !child->IsClassName(L"check") && !child->IsClassName(L"radio")) {
      if (originals) originals->rememberAlignment(child);
      child->ApplyAttribute(L"align", align[0] == L'l' ? L"right" : L"left", TRUE);
    }
    mirrorChildPositions(child, originals);
  }
}

bool conjunctionJoinsNextWord(const std::wstring& code) {
  static const wchar_t* const kJoined[] = {L"ar_SA", L"ar", L"he_IL", L"he"};
  for (const wchar_t* joined : kJoined) {
    if (code == joined) return true;
  }
  return false;
}

float languageWidthFactor(const std::wstring& code) {
  static const struct {
    const wchar_t* code;
    float factor;
  } kFactors[] = {{L"de_DE", 1.35f}, {L"ru_RU", 1.3f}, {L"fr_FR", 1.2f}, {L"pt_BR", 1.2f}, {L"es_ES", 1.15f},
                  {L"ko_KR", 0.85f}, {L"ja_JP", 0.8f}, {L"zh_CN", 0.7f}, {L"zh_TW", 0.7f}};
  for (const auto& entry : kFactors) {
    if (code == entry.code) return entry.factor;
  }
  return 1.0f;
}
