// The program's message boxes as it shows them (the system resource library's template): the
// icon its flags ask for, whole words, and every line of the text above the buttons.
#include <filesystem>
#include <memory>
#include <tuple>
#include <utility>

#include <pugixml.hpp>

#include "IRender.h"
#include "SApplication.h"
#include "SMessageBoxImpl.h"
#include "app/app_context.h"
#include "app/language_manager.h"
#include "app/text_convert.h"
#include "sheet_fixture.h"

namespace sheet_test {

namespace {

struct BoxShot {
  ScreenSheetTest* fixture = nullptr;
  LOOM::SMessageBoxImpl* box = nullptr;
  std::string label;
  Picture picture;
  RECT text{};
  RECT buttons{};
  RECT icon{};
  bool iconShown = false;
  int textTop = 0;
  int textBottom = 0;
  int captionBottom = 0;
  int height = 0;
};

BoxShot* current = nullptr;

}  // namespace

class MessageBoxSheetTest : public ScreenSheetTest {
 public:
  // Called from inside the box's own message loop: the box is up and laid out.
  void shoot(BoxShot& shot) {
    LOOM::SMessageBoxImpl& box = *shot.box;
    LOOM::SWindow* text = box.FindChildByName(L"msgtext", -1);
    LOOM::SWindow* buttons = box.FindChildByName(L"btnSwitch", -1);
    LOOM::SWindow* icon = box.FindChildByName(L"msgicon", -1);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(icon, nullptr);
    shot.text = text->GetWindowRect();
    shot.buttons = buttons->GetWindowRect();
    shot.icon = icon->GetWindowRect();
    shot.iconShown = icon->IsVisible(TRUE) != FALSE;
    std::tie(shot.textTop, shot.textBottom) = textBlock(text);
    LOOM::SWindow* caption = box.FindChildByName(L"msgtitle", -1);
    shot.captionBottom = caption ? caption->GetWindowRect().bottom : 0;
    RECT client{};
    GetClientRect(box.GetHwnd(), &client);
    shot.height = client.bottom;
    if (!shot.picture.label.empty()) shot.picture = capture(box, shot.label);
  }

  // Where the text's lines begin and end, as the text window draws them in its area.
  static std::pair<int, int> textBlock(LOOM::SWindow* text) {
    const RECT area = text->GetClientArea();
    LOOM::IRenderTarget* measure = nullptr;
    if (!LOOM::SApplication::GetSingletonPtr()->GetRenderFactory()->CreateRenderTarget(&measure, 0, 0)) return {0, 0};
    text->PreparePaintChain(measure);
    const LOOM::TStringT<wchar_t> content = text->GetWindowText(FALSE);
    const UINT styleFormat = text->GetStyle().GetTextFormat();
    RECT block{area.left, area.top, area.right, area.top};
    text->RenderText(measure, content, content.GetLength(), &block, (styleFormat & ~0xFu) | DT_WORDBREAK | DT_CALCRECT);
    measure->Release();
    const int height = block.bottom - block.top;
    int top = area.top;
    if (styleFormat & DT_VCENTER) top = area.top + (area.bottom - area.top - height) / 2;
    else if (styleFormat & DT_BOTTOM) top = area.bottom - height;
    return {top, top + height};
  }

  BoxShot show(const std::wstring& language, const wchar_t* textKey, const wchar_t* captionKey, const wchar_t* context,
               UINT type, const std::string& label) {
    AppContext::getInstance().setLanguage(language);
    LanguageManager::GetInstance().ApplyLanguage(language);
    const std::wstring text = LanguageManager::GetInstance().Translate(textKey, context);
    const std::wstring caption = LanguageManager::GetInstance().Translate(captionKey, context);
    return run(text, caption, type, label, true);
  }

  // Shows the box; with `picture` its picture is taken too.
  BoxShot run(const std::wstring& text, const std::wstring& caption, UINT type, const std::string& label, bool picture) {
    BoxShot shot;
    shot.fixture = this;
    shot.label = label;
    shot.picture.label = picture ? label : std::string();
    shot.box = new LOOM::SMessageBoxImpl();
    current = &shot;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      if (current == nullptr) return;
      static_cast<MessageBoxSheetTest*>(current->fixture)->shoot(*current);
      current->box->EndDialog(IDNO);
    });
    EXPECT_NE(timer, 0u);
    EXPECT_EQ(IDNO, shot.box->MessageBox(nullptr, text.c_str(), caption.c_str(), type)) << label;
    current = nullptr;
    shot.box->Release();
    shot.box = nullptr;
    pump();
    return shot;
  }
};

TEST_F(MessageBoxSheetTest, BoxesShowTheirIconAndKeepEveryLineAboveTheButtons) {
  const struct {
    const wchar_t* language;
    const wchar_t* text;
    const wchar_t* caption;
    const wchar_t* context;
    UINT type;
    const char* label;
  } boxes[] = {
      {L"de_DE", L"anonymous_warning_msg", L"anonymous_warning_title", L"dlg_login", MB_YESNO | MB_ICONWARNING, "warning"},
      {L"fr_FR", L"anonymous_warning_msg", L"anonymous_warning_title", L"dlg_login", MB_YESNO | MB_ICONWARNING, "warning"},
      {L"ru_RU", L"anonymous_warning_msg", L"anonymous_warning_title", L"dlg_login", MB_YESNO | MB_ICONWARNING, "warning"},
      {L"th_TH", L"anonymous_warning_msg", L"anonymous_warning_title", L"dlg_login", MB_YESNO | MB_ICONWARNING, "warning"},
      {L"ar_SA", L"anonymous_warning_msg", L"anonymous_warning_title", L"dlg_login", MB_YESNO | MB_ICONWARNING, "warning"},
      {L"ja_JP", L"anonymous_warning_msg", L"anonymous_warning_title", L"dlg_login", MB_YESNO | MB_ICONWARNING, "warning"},
      {L"en_US", L"subscription_expired_message", L"subscription_expired_title", L"dlg_main", MB_ICONINFORMATION,
       "expired"},
  };
  std::vector<Picture> pictures;
  for (const auto& b : boxes) {
    const std::string label = "msgbox-" + std::string(b.label) + "-" + narrow(b.language);
    BoxShot shot = show(b.language, b.text, b.caption, b.context, b.type, label);
    ASSERT_GT(shot.picture.width, 0) << label;
    EXPECT_TRUE(shot.iconShown) << label;
    EXPECT_LE(shot.textBottom, shot.buttons.top) << label << ": the text runs under the buttons";
    EXPECT_GE(shot.textTop, shot.captionBottom) << label << ": the text runs into the caption";
    EXPECT_LE(shot.picture.height, GetSystemMetrics(SM_CYSCREEN)) << label;
    // The icon slot holds a drawn icon: more than one colour inside it.
    uint32_t first = shot.picture.pixels[static_cast<size_t>(shot.icon.top + 16) * shot.picture.width + shot.icon.left + 16];
    bool varied = false;
    for (int y = shot.icon.top; y < shot.icon.bottom && !varied; ++y)
      for (int x = shot.icon.left; x < shot.icon.right && !varied; ++x)
        varied = shot.picture.pixels[static_cast<size_t>(y) * shot.picture.width + x] != first;
    EXPECT_TRUE(varied) << label << ": the icon slot is empty";
    check(shot.picture);
    pictures.push_back(shot.picture);
  }
  keepSheet("sheet-msgbox", pictures, 2);
}

// Every text long enough to wrap, of every language, in the box that leaves it the least room
// (icon and two buttons): all of it between the caption and the buttons, and the box on the
// screen.
TEST_F(MessageBoxSheetTest, EveryLongTranslatedTextFitsAboveTheButtons) {
  int shown = 0;
  for (const auto& entry : std::filesystem::directory_iterator(HARLUNE_TRANSLATOR_DIR)) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(entry.path().c_str())) << entry.path();
    for (pugi::xpath_node message : doc.select_nodes("//message")) {
      const std::string text = message.node().child("translation").text().get();
      if (text.size() <= 30) continue;
      const std::string label = entry.path().filename().string() + " " + message.node().child("source").text().get();
      BoxShot shot = run(utf8ToWide(text.c_str()), L"Brimsel", MB_YESNO | MB_ICONWARNING, label, false);
      EXPECT_LE(shot.textBottom, shot.buttons.top) << label << ": the text runs under the buttons";
      EXPECT_GE(shot.textTop, shot.captionBottom) << label << ": the text runs into the caption";
      EXPECT_LE(shot.height, GetSystemMetrics(SM_CYSCREEN)) << label;
      ++shown;
    }
  }
  EXPECT_GT(shown, 13 * 10);
}

}  // namespace sheet_test
