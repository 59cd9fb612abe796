/*
 * Builds one application object that the whole test process shares and gives each test a dialog
 * whose clock, message boxes, log lines and stored state the test controls. SetUp points
 * process-wide hooks at the running fixture and a fresh scratch folder; TearDown detaches them
 * before it deletes the folder. Posted messages are handled when Pump drains the queue, which
 * Open, Click, ApplyLanguage and Advance do before they return. A test that posts something itself
 * has to pump before it looks at the effect.
 */
#include "login_window_fixture.h"

#include <cstdlib>
#include <filesystem>

#include <platform/credential_store.h>
#include <platform/image_codec.h>

#include "IImgDecoder.h"
#include "IRender.h"
#include "ResourceLoaders.h"
#include "SApplication.h"
#include "SMessageLoop.h"
#include "STranslatorMgr.h"
#include "app/app_context.h"
#include "app/language_manager.h"

namespace {

// Null until the first suite has set it up; later suites in the same process find it set and reuse
// it.
LOOM::SApplication* application = nullptr;

}  // namespace

void LoginWindowTest::SetUpTestSuite() {
  if (application) return;
  LOOM::IRenderFactory* factory = nullptr;
  ASSERT_TRUE(LOOM::CreateRenderFactoryGdi(&factory));
  LOOM::IImgDecoderFactory* decoders = nullptr;
  ASSERT_TRUE(LOOM::CreateImgDecoderFactoryGdip(&decoders));
  factory->SetImgDecoderFactory(decoders);
  // Gives up this function's own reference once the receiver has the object. The factory, the
  // resource providers and the translator below follow the same order: create, hand over, release.
  decoders->Release();
  application = new LOOM::SApplication(factory, GetModuleHandleW(nullptr));
  factory->Release();
  // A test placed beside the system resources draws the window as the program does (frame
  // buttons, the language box's skin); the others run without them, with hooked message boxes.
  if (HMODULE sys = LoadLibraryW(L"loom-sys-resource.dll")) {
    LOOM::IResProvider* provider = nullptr;
    ASSERT_TRUE(LOOM::CreateResProviderOfType(LOOM::kResProviderModule, &provider));
    provider->Init(reinterpret_cast<WPARAM>(sys), 0);
    EXPECT_EQ(application->LoadSystemResources(provider), 0);
    provider->Release();
  }
  LOOM::IResProvider* program = nullptr;
  ASSERT_TRUE(LOOM::CreateResProviderOfType(0, &program));
  program->Init(reinterpret_cast<WPARAM>(GetModuleHandleW(nullptr)), 0);
  application->AddResProvider(program, L"uidef:xml_init");
  program->Release();
  LOOM::ITranslatorMgr* translators = nullptr;
  ASSERT_TRUE(LOOM::CreateTranslatorMgr(&translators));
  application->SetTranslator(translators);
  translators->Release();
}

void LoginWindowTest::SetUp() {
  // Pump dereferences the object unchecked, so a test must not start without it.
  ASSERT_NE(application, nullptr);
  char pattern[] = "/tmp/harlune-login-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder_ = pattern;
  // Widening byte by byte is enough here, because the mkdtemp pattern yields only ASCII
  // characters.
  setExeDirectoryOverride(std::wstring(folder_.begin(), folder_.end()));
  platform::credentials::setStoreDirectory(folder_ + "/credentials");
  AppContext::getInstance().clearUserInfo();
  // The manager is a singleton and keeps the language of the test before, so each test is put back
  // to the same one.
  LanguageManager::GetInstance().ApplyLanguage(L"zh_CN");
  // The sink and the box hook capture this fixture, so TearDown has to remove them before the
  // object dies.
  setAppLogSink([this](const AppLogLine& line) { lines_.push_back(line); });
  platform::user::setMessageBoxHook([this](const platform::user::MessageBoxCall& call) {
    boxes_.push_back(call);
    // Read when the box is shown, so a test sets its answer before the click that brings up the
    // box.
    return boxAnswer_;
  });
  platform::user::useVirtualClock(1000);
  Pump();
}

void LoginWindowTest::TearDown() {
  // Leftover messages are handled while the hooks are still in place, so a late box or log line is
  // still recorded.
  Pump();
  platform::user::useRealClock();
  platform::user::setMessageBoxHook(nullptr);
  setAppLogSink(nullptr);
  platform::credentials::setStoreDirectory(std::string());
  setExeDirectoryOverride(std::wstring());
  std::filesystem::remove_all(folder_);
}

std::unique_ptr<CLoginWnd> LoginWindowTest::Open() {
  auto dialog = std::make_unique<CLoginWnd>();
  // EXPECT, since ASSERT cannot be used in a function that returns a value.
  EXPECT_NE(dialog->Create(nullptr, 0, 0, 0, 0), nullptr);
  SendMessageW(dialog->GetHwnd(), WM_INITDIALOG, 0, 0);
  ShowWindow(dialog->GetHwnd(), SW_SHOWNORMAL);
  Pump();
  return dialog;
}

void LoginWindowTest::Pump() {
  MSG msg;
  LOOM::SMessageLoop* loop = application->GetMessageLoop();
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // A quit message is dropped, so a test can go on pumping after something has posted one.
    if (msg.message == WM_QUIT) continue;
    if (loop && loop->FilterMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Pumps after every step, so a timer that falls due midway is handled near its time. Whole steps
// are taken: 120 ms in steps of 50 advances the clock by 150. The step must not be zero, or the
// loop never ends.
void LoginWindowTest::Advance(ULONGLONG ms, ULONGLONG step) {
  for (ULONGLONG done = 0; done < ms; done += step) {
    platform::user::advanceVirtualClock(step);
    Pump();
  }
}

void LoginWindowTest::ApplyLanguage(CLoginWnd& dialog, const wchar_t* code) {
  LanguageManager::GetInstance().ApplyLanguage(code);
  // The manager posts to the thread's active window; make sure this dialog hears it.
  PostMessageW(dialog.GetHwnd(), UM_SETLANGUAGE, 0, 0);
  Pump();
}

void LoginWindowTest::Click(CLoginWnd& dialog, const wchar_t* name) {
  LOOM::SWindow* window = Find(dialog, name);
  // A missing element fails the test but returns only from Click; the caller's next lines still
  // run.
  ASSERT_NE(window, nullptr) << narrowText(name);
  const RECT r = window->GetWindowRect();
  POINT pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  // The element's rectangle is relative to the dialog's client area, while the injected mouse
  // input takes screen coordinates.
  ClientToScreen(dialog.GetHwnd(), &pt);
  platform::user::injectMouseMove(pt.x, pt.y);
  platform::user::injectMouseButton(VK_LBUTTON, true, pt.x, pt.y);
  platform::user::injectMouseButton(VK_LBUTTON, false, pt.x, pt.y);
  Pump();
}

LOOM::SWindow* LoginWindowTest::Find(CLoginWnd& dialog, const wchar_t* name) {
  return dialog.FindChildByName(name, -1);
}

std::wstring LoginWindowTest::TextOf(CLoginWnd& dialog, const wchar_t* name) {
  LOOM::SWindow* window = Find(dialog, name);
  // A missing element reads as empty text, just as Visible and Enabled answer false for one.
  return window ? std::wstring(static_cast<const wchar_t*>(window->GetWindowText(FALSE))) : std::wstring();
}

bool LoginWindowTest::Visible(CLoginWnd& dialog, const wchar_t* name) {
  LOOM::SWindow* window = Find(dialog, name);
  return window && window->IsVisible(TRUE);
}

bool LoginWindowTest::Enabled(CLoginWnd& dialog, const wchar_t* name) {
  LOOM::SWindow* window = Find(dialog, name);
  return window && !window->IsDisabled(TRUE);
}

std::string LoginWindowTest::SaveScreen(CLoginWnd& dialog, const std::string& name) {
  dialog.UpdateNow();
  LOOM::IRenderTarget* cache = dialog.GetHostCache();
  RECT rc{};
  GetClientRect(dialog.GetHwnd(), &rc);
  std::vector<uint32_t> pixels(static_cast<size_t>(rc.right) * rc.bottom);
  for (int y = 0; y < rc.bottom; ++y) {
    for (int x = 0; x < rc.right; ++x) {
      // Straight colour over a dark page, as the translucent window shows on a dark desktop.
      const uint32_t p = cache ? static_cast<uint32_t>(cache->GetPixel(x, y)) : 0;
      // Alpha is forced to full without blending: 0x80F04040 becomes 0xFFF04040. With no host
      // cache every pixel is opaque black.
      pixels[static_cast<size_t>(y) * rc.right + x] = p | 0xFF000000u;
    }
  }
  const std::string dir = std::string(HARLUNE_LOGIN_SCREENS_DIR);
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/" + name + ".png";
  EXPECT_TRUE(platform::codec::WritePng(path, reinterpret_cast<const uint8_t*>(pixels.data()), rc.right, rc.bottom, nullptr)) << path;
  return path;
}

int LoginWindowTest::CountLog(const std::string& part) const {
  int count = 0;
  // Counts lines, not occurrences: a line that holds the part twice adds one.
  for (const AppLogLine& line : lines_) count += line.text.find(part) != std::string::npos;
  return count;
}

std::string narrowText(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    char bytes[8];
    // Converts one character at a time; UTF-8 needs at most four bytes for it, and a failed
    // conversion adds nothing.
    const int n = WideCharToMultiByte(CP_UTF8, 0, &c, 1, bytes, sizeof bytes, nullptr, nullptr);
    out.append(bytes, n > 0 ? n : 0);
  }
  return out;
}
