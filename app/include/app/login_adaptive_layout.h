// Fitting the login window to a language: measuring texts with the windows' own fonts,
// re-sizing buttons to their texts, cutting texts that do not fit with "...", and mirroring
// for right-to-left languages. Positions are written as the windows' "pos" attribute
// ("left,top,@width,@height", relative to the parent's content area) and take effect at the
// next layout pass of the parent.
#pragma once

#include <windows.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

namespace LOOM {
class SWindow;
}

// The first position (and text alignment) every written window had, so that a later language
// starts from the layout as it was drawn rather than from the previous language's changes.
class LayoutOriginals {
 public:
  // Keeps the window's current position (and alignment) unless they are kept already.
  void remember(LOOM::SWindow* window);
  // Keeps only the window's text alignment: its position is not rewritten and stays as drawn.
  void rememberAlignment(LOOM::SWindow* window);
  // Writes every kept position and alignment back; false when there was none.
  bool restore() const;
  bool empty() const { return originals_.empty(); }

 private:
  struct Original {
    bool hasPosition;
    RECT position;      // in the parent's content area
    const wchar_t* align;
  };
  std::map<unsigned, Original> originals_;  // by window handle
};

// (width, height) of the text in one line with the window's text font, or wrapped into lines
// of maxWidth; (0, 0) for no window or an empty text.
SIZE measureText(LOOM::SWindow* window, const std::wstring& text, int maxWidth = INT_MAX);
// The window's rectangle relative to its parent's content area.
RECT positionInParent(LOOM::SWindow* window);
void writePosition(LOOM::SWindow* window, int left, int top, int width, int height,
                   LayoutOriginals* originals = nullptr);

// Width = translated text + padding within [minWidth, maxWidth], keeping the centre and height.
void fitWidthToText(LOOM::SWindow* window, int minWidth, int maxWidth, int padding,
                    LayoutOriginals* originals = nullptr);
// The buttons side by side from the container's left edge, 5 pixels apart, each as wide as its
// text + 20, all shrunk in proportion when they do not fit.
void layoutButtonRow(LOOM::SWindow* container, const std::vector<LOOM::SWindow*>& buttons,
                     LayoutOriginals* originals = nullptr);
// The largest of the font sizes 12, 11, 10 at which the text fits the window's width, else 10.
void fitFontSize(LOOM::SWindow* window, const std::wstring& text);
// The text, or its longest prefix that fits followed by "...".
void ellipsizeText(LOOM::SWindow* window, const std::wstring& text);
bool isRtlLanguage(const std::wstring& code);
// Languages whose "and" is a one-letter prefix of the next word (Arabic, Hebrew), not a word.
bool conjunctionJoinsNextWord(const std::wstring& code);
// Every descendant mirrored within its parent's content area, its text alignment with it.
void mirrorChildPositions(LOOM::SWindow* window, LayoutOriginals* originals = nullptr);
float languageWidthFactor(const std::wstring& code);
