// The program's message boxes as it shows them (the system resource library's template): the
// icon its flags ask for, whole words, and every line of the text above the buttons.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <tuple>
#include <utility>

#include <pugixml.hpp>

#include <platform/user_backend.h>
#include <platform/user_hooks.h>
#include <platform/window_surface.h>

#include "IRender.h"
#include "SApplication.h"
#include "SMessageBoxImpl.h"
#include "app/app_context.h"
#include "app/app_message_box.h"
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
  RECT yes{};
  RECT no{};
  RECT close{};
  UINT titleFormat = 0;
  UINT textFormat = 0;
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
    if (LOOM::SWindow* yes = box.FindChildById(IDYES)) shot.yes = yes->GetWindowRect();
    if (LOOM::SWindow* no = box.FindChildById(IDNO)) shot.no = no->GetWindowRect();
    if (LOOM::SWindow* close = box.FindChildById(IDCANCEL)) shot.close = close->GetWindowRect();
    shot.textFormat = text->GetStyle().GetTextFormat();
    if (LOOM::SWindow* title = box.FindChildByName(L"msgtitle", -1)) shot.titleFormat = title->GetStyle().GetTextFormat();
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

  // Shows the box as the program does in the language: mirrored where the language reads right
  // to left.
  BoxShot showAsTheProgramDoes(const std::wstring& language, const wchar_t* textKey, const wchar_t* captionKey,
                               const wchar_t* context, UINT type, const std::string& label) {
    return show(language, textKey, captionKey, context, type | readingOrderFlags(language), label);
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
    BoxShot shot = showAsTheProgramDoes(b.language, b.text, b.caption, b.context, b.type, label);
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

namespace {

int centreX(const RECT& r) { return (r.left + r.right) / 2; }

// A display that shows windows without a window manager, as a bare X server does: the system's
// message box comes up (and draws its own title bar) where the test can look at it.
class BareScreen : public platform::user::DisplayBackend {
 public:
  void windowCreated(HWND) override {}
  void windowDestroyed(HWND) override {}
  void windowPlaced(HWND, const RECT&, bool) override {}
  void windowTextChanged(HWND) override {}
  void cursorChanged(HCURSOR) override {}
  bool showsWindows() override { return true; }
};

// Where the pixels of one colour lie across a picture: the leftmost and rightmost column.
struct Columns {
  int left = -1;
  int right = -1;
};

Columns columnsOf(const platform::WindowPixels& p, COLORREF colour, int top, int bottom) {
  Columns c;
  for (int y = std::max(0, top); y < std::min(p.height, bottom); ++y) {
    for (int x = 0; x < p.width; ++x) {
      const uint32_t v = p.at(x, y);
      const int b = v & 0xFF, g = (v >> 8) & 0xFF, r = (v >> 16) & 0xFF;
      if (std::abs(r - GetRValue(colour)) > 6 || std::abs(g - GetGValue(colour)) > 6 ||
          std::abs(b - GetBValue(colour)) > 6) {
        continue;
      }
      if (c.left < 0 || x < c.left) c.left = x;
      c.right = std::max(c.right, x);
    }
  }
  return c;
}

struct SystemBoxShot {
  Picture picture;
  Columns focused;  // the fill of the focused button, the default (Yes)
  Columns other;    // the fill of the other button
  int answer = 0;
};

// The system's box over the sheet: shown, photographed, then answered with the keys.
SystemBoxShot showSystemBox(const wchar_t* uiLanguage, const std::wstring& text, const std::wstring& caption,
                            UINT type, const std::vector<WPARAM>& keys, const std::string& label) {
  static SystemBoxShot* shot = nullptr;
  static const std::vector<WPARAM>* pressed = nullptr;
  SystemBoxShot result;
  result.picture.label = label;
  shot = &result;
  pressed = &keys;
  platform::user::DisplayBackend* before = platform::user::displayBackend();
  BareScreen screen;
  platform::user::setDisplayBackend(&screen);
  platform::user::setMessageBoxHook(nullptr);
  SetEnvironmentVariableW(L"LC_ALL", uiLanguage);
  SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = GetActiveWindow();
    platform::WindowPixels pixels;
    if (!box || !CopyWindowSurface(box, &pixels)) return;
    KillTimer(nullptr, id);
    Picture& p = shot->picture;
    p.width = pixels.width;
    p.height = pixels.height;
    p.pixels.resize(pixels.pixels.size());
    for (size_t i = 0; i < pixels.pixels.size(); ++i) p.pixels[i] = pixels.pixels[i] | 0xFF000000u;
    // The buttons stand in the lowest 50 pixels.
    shot->focused = columnsOf(pixels, RGB(0xdb, 0xe8, 0xfb), pixels.height - 50, pixels.height);
    shot->other = columnsOf(pixels, RGB(0xfd, 0xfd, 0xfd), pixels.height - 50, pixels.height);
    for (WPARAM key : *pressed) PostMessageW(box, WM_KEYDOWN, key, 0);
  });
  result.answer = MessageBoxW(nullptr, text.c_str(), caption.c_str(), type);
  SetEnvironmentVariableW(L"LC_ALL", nullptr);
  platform::user::setDisplayBackend(before);
  platform::user::setMessageBoxHook([](const platform::user::MessageBoxCall&) { return IDOK; });
  shot = nullptr;
  return result;
}

}  // namespace

// A Yes/No question in Arabic is mirrored whole, the framework's box and the system's alike: the
// icon and the text on the right, "Yes" (the first and default button) right of "No", the
// title on the right and the close button on the left. In English both stay as they were.
TEST_F(MessageBoxSheetTest, AYesNoQuestionIsMirroredWholeInArabic) {
  std::vector<Picture> pictures;
  for (const wchar_t* language : {L"en_US", L"ar_SA"}) {
    const bool rtl = std::wstring(language) == L"ar_SA";
    const std::string label = "msgbox-yesno-" + narrow(language);
    BoxShot shot = showAsTheProgramDoes(language, L"logout_confirm_msg", L"confirm_title", L"dlg_main",
                                        MB_YESNO | MB_ICONQUESTION, label);
    ASSERT_GT(shot.picture.width, 0) << label;
    const int middle = shot.picture.width / 2;
    ASSERT_GT(shot.yes.right, 0) << label;
    ASSERT_GT(shot.no.right, 0) << label;
    EXPECT_EQ(rtl, centreX(shot.yes) > centreX(shot.no)) << label << ": where Yes stands against No";
    EXPECT_EQ(rtl, centreX(shot.icon) > middle) << label << ": the icon's side";
    EXPECT_EQ(rtl, centreX(shot.close) < middle) << label << ": the close button's side";
    EXPECT_EQ(rtl, (shot.textFormat & DT_RIGHT) != 0) << label;
    EXPECT_EQ(rtl, (shot.titleFormat & DT_RIGHT) != 0) << label;
    EXPECT_EQ(rtl, (shot.textFormat & DT_RTLREADING) != 0) << label;
    // The text stays clear of the icon on whichever side it stands.
    EXPECT_TRUE(rtl ? shot.text.right <= shot.icon.left : shot.text.left >= shot.icon.right) << label;
    check(shot.picture);
    pictures.push_back(shot.picture);

    const std::wstring text = LanguageManager::GetInstance().Translate(L"logout_confirm_msg", L"dlg_main");
    const std::wstring caption = LanguageManager::GetInstance().Translate(L"confirm_title", L"dlg_main");
    const std::string systemLabel = "msgbox-yesno-system-" + narrow(language);
    const UINT type = MB_YESNO | MB_ICONQUESTION | readingOrderFlags(language);
    // Return answers with the default button, Yes.
    SystemBoxShot system = showSystemBox(rtl ? L"ar_SA.UTF-8" : L"en_US.UTF-8", text, caption, type, {VK_RETURN},
                                         systemLabel);
    EXPECT_EQ(IDYES, system.answer) << systemLabel;
    ASSERT_GT(system.picture.width, 0) << systemLabel << ": the box was never drawn";
    ASSERT_GE(system.focused.left, 0) << systemLabel;
    ASSERT_GE(system.other.left, 0) << systemLabel;
    EXPECT_EQ(rtl, system.focused.left > system.other.right) << systemLabel << ": where Yes stands against No";
    check(system.picture);
    pictures.push_back(system.picture);
    // The keyboard follows the reading order: the next button after Yes stands left of it in
    // Arabic, right of it in English.
    SystemBoxShot moved = showSystemBox(rtl ? L"ar_SA.UTF-8" : L"en_US.UTF-8", text, caption, type,
                                        {static_cast<WPARAM>(rtl ? VK_LEFT : VK_RIGHT), VK_RETURN}, systemLabel);
    EXPECT_EQ(IDNO, moved.answer) << systemLabel;
  }
  keepSheet("sheet-msgbox-yesno", pictures, 2);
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
