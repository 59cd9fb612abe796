// Every translated text of every language, wrapped as the program's multi-line texts wrap them
// at the widths its windows give them: no line may start inside a word that would have fitted
// on a line of its own (pango's word boundaries judge where a word starts and ends), and no line
// is drawn wider than the band it is drawn in, where its last letters would be cut off.
#include <pango/pango.h>
#include <pugixml.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "IRender.h"
#include "SApplication.h"
#include "app/text_convert.h"
#include "control/SStatic.h"
#include "sheet_fixture.h"

namespace sheet_test {
namespace {

struct Line {
  int start;
  int count;
  RECT band;
  UINT format;
};

// The static text of the message boxes and the login window's notices, recording its lines.
class RecordingStatic : public LOOM::SStatic {
 public:
  void DrawTextLine(LOOM::IRenderTarget* target, const wchar_t* text, int start, int count, const RECT* rect,
                    UINT format) override {
    lines.push_back(Line{start, count, *rect, format});
    LOOM::SStatic::DrawTextLine(target, text, start, count, rect, format);
  }
  std::vector<Line> lines;
};

struct Translation {
  std::string table;
  std::string key;
  std::wstring text;
};

std::vector<Translation> AllTranslations() {
  std::vector<Translation> out;
  for (const auto& entry : std::filesystem::directory_iterator(HARLUNE_TRANSLATOR_DIR)) {
    pugi::xml_document doc;
    if (!doc.load_file(entry.path().c_str())) {
      ADD_FAILURE() << entry.path() << " does not parse";
      continue;
    }
    for (pugi::xpath_node message : doc.select_nodes("//message")) {
      const std::string text = message.node().child("translation").text().get();
      if (text.empty()) continue;
      out.push_back(Translation{entry.path().filename().string(), message.node().child("source").text().get(),
                                utf8ToWide(text.c_str())});
    }
  }
  return out;
}

// Where pango lets a line start, one entry per character (and one for the end).
std::vector<PangoLogAttr> BreaksOf(const std::wstring& text) {
  const std::string utf8 = wideToUtf8(text.c_str());
  std::vector<PangoLogAttr> attrs(text.size() + 1);
  pango_get_log_attrs(utf8.c_str(), static_cast<int>(utf8.size()), -1, pango_language_from_string("en"), attrs.data(),
                      static_cast<int>(attrs.size()));
  return attrs;
}

class TextWrapTest : public ScreenSheetTest {};

// The message box's text: font and width as the box gives them.
LOOM::SRefPtr<RecordingStatic> BoxText(const std::wstring& content, int width) {
  LOOM::SRefPtr<RecordingStatic> text;
  text.Attach(new RecordingStatic());
  text->ApplyAttribute(L"multiLines", L"1", TRUE);
  text->ApplyAttribute(L"font", L"size:13", TRUE);
  text->SetWindowText(content.c_str());
  RECT rect{0, 0, width, 900};
  text->Move(&rect);
  return text;
}

TEST_F(TextWrapTest, NoTranslatedTextBreaksInsideAWordThatFits) {
  LOOM::IRenderFactory* factory = LOOM::SApplication::GetSingletonPtr()->GetRenderFactory();
  LOOM::IRenderTarget* target = nullptr;
  ASSERT_TRUE(factory->CreateRenderTarget(&target, 600, 900));
  const std::vector<Translation> all = AllTranslations();
  ASSERT_GT(all.size(), 13u * 50u);
  // The message boxes' text at their narrowest and widest, the login window's notices.
  const int widths[] = {150, 270, 330, 420};
  int wrapped = 0;
  for (const Translation& t : all) {
    const std::vector<PangoLogAttr> breaks = BreaksOf(t.text);
    for (int width : widths) {
      LOOM::SRefPtr<RecordingStatic> text = BoxText(t.text, width);
      text->PaintTree(target, nullptr);
      if (text->lines.size() > 1) ++wrapped;
      for (size_t i = 1; i < text->lines.size(); ++i) {
        const int at = text->lines[i].start;
        if (at <= 0 || at >= static_cast<int>(t.text.size())) continue;
        // A line the text itself starts ("\n", or backslash and n as the tables write it).
        if (t.text[at - 1] == L'\n' || (at >= 2 && t.text[at - 2] == L'\\' && t.text[at - 1] == L'n')) continue;
        if (breaks[static_cast<size_t>(at)].is_line_break) continue;
        // Inside a word: allowed only when the word alone is wider than the line.
        int from = at, to = at;
        while (from > 0 && !breaks[static_cast<size_t>(from)].is_line_break) --from;
        while (to < static_cast<int>(t.text.size()) && !breaks[static_cast<size_t>(to)].is_line_break) ++to;
        while (to > from && breaks[static_cast<size_t>(to - 1)].is_white) --to;
        SIZE word{};
        target->MeasureText(t.text.c_str() + from, to - from, &word);
        EXPECT_GT(word.cx, width) << t.table << " " << t.key << " at " << width << " px: \""
                                  << wideToUtf8(t.text.substr(from, at - from).c_str()) << "|"
                                  << wideToUtf8(t.text.substr(at, to - at).c_str()) << "\"";
      }
      text->SendSwndMessage(WM_DESTROY);
    }
  }
  EXPECT_GT(wrapped, 100) << "the widths wrap too few texts to judge anything";
  target->Release();
}

// A box measures its text at the widest line it allows and takes the width the text asked for;
// the text then wraps at that width into the same lines, and each line, drawn whole, fits in
// that width: letters that join (ligatures, kerning, scripts that join their letters) make a
// line narrower or wider than its characters measured one by one.
TEST_F(TextWrapTest, EveryLineFitsTheWidthItsTextMeasured) {
  LOOM::IRenderFactory* factory = LOOM::SApplication::GetSingletonPtr()->GetRenderFactory();
  LOOM::IRenderTarget* target = nullptr;
  ASSERT_TRUE(factory->CreateRenderTarget(&target, 600, 900));
  std::vector<Translation> all = {
      {"ligatures", "tunnel_protection_failed",
       L"The connection was not made: the routes or the DNS block that keep your traffic inside the tunnel could "
       L"not be set up. Your network is as it was. Please try again."},
      {"ligatures", "office",
       L"Official traffic fills the fluffy office files; first affix the final flag, then offer affluent "
       L"staff efficient shuffles."},
      {"ligatures", "verify",
       L"Vérifiez votre configuration afin de profiter du trafic chiffré, puis réessayez. Die Konfiguration "
       L"der Firewall ist fehlgeschlagen: öffnen Sie die Einstellungen."},
  };
  for (Translation& t : AllTranslations()) all.push_back(std::move(t));
  // The box's narrowest text, the widths between, and its widest line.
  const int widths[] = {150, 230, 270, 330, 390, 420, 480};
  int lines = 0;
  for (const Translation& t : all) {
    for (int width : widths) {
      const std::string label = t.table + " " + t.key + " at " + std::to_string(width) + " px";
      LOOM::SRefPtr<RecordingStatic> text = BoxText(t.text, width);
      text->PreparePaintChain(target);
      const UINT format = text->GetStyle().GetTextFormat() | DT_CALCRECT;
      RECT block{0, 0, width, 0};
      text->RenderText(target, t.text.c_str(), static_cast<int>(t.text.size()), &block, format);
      const int asked = block.right - block.left;
      if (asked <= 0) continue;
      RECT again{0, 0, asked, 0};
      text->RenderText(target, t.text.c_str(), static_cast<int>(t.text.size()), &again, format);
      EXPECT_EQ(again.right, block.right) << label;
      EXPECT_EQ(again.bottom, block.bottom) << label << ": the text wraps into other lines at the width it asked for";

      RECT area{0, 0, asked, 900};
      text->Move(&area);
      text->PaintTree(target, nullptr);
      text->PreparePaintChain(target);
      for (const Line& line : text->lines) {
        // The line's whole width, as drawn from the band's left edge.
        RECT drawn{0, 0, line.band.right - line.band.left, 0};
        target->DrawText(t.text.c_str() + line.start, line.count, &drawn,
                         (line.format & ~static_cast<UINT>(DT_WORDBREAK)) | DT_SINGLELINE | DT_CALCRECT);
        EXPECT_LE(drawn.right - drawn.left, asked)
            << label << ": \"" << wideToUtf8(t.text.substr(static_cast<size_t>(line.start),
                                                            static_cast<size_t>(line.count)).c_str())
            << "\" is cut where the box measured " << asked << " px";
        ++lines;
      }
      text->SendSwndMessage(WM_DESTROY);
    }
  }
  EXPECT_GT(lines, 13 * 50 * 7);
  target->Release();
}

}  // namespace
}  // namespace sheet_test
