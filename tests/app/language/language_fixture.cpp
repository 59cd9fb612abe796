/*
 * Gives each language test an application with its own translator manager and a log whose lines
 * can be counted. SetUp wires up the render factory, image decoders, translator manager and
 * resource provider in that order. The language and log sink it sets are process-wide, so TearDown
 * sets both again for the next test.
 */
#include "language_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "IImgDecoder.h"
#include "IRender.h"
#include "ResourceLoaders.h"
#include "STranslatorMgr.h"
#include "app/app_context.h"

void LanguageFixture::SetUp() {
  char pattern[] = "/tmp/harlune-language-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder_ = pattern;
  // Widening byte by byte works because the mkdtemp path is plain ASCII.
  setExeDirectoryOverride(std::wstring(folder_.begin(), folder_.end()));
  AppContext::getInstance().setLanguage(L"zh_CN");
  setAppLogSink([this](const AppLogLine& line) { lines_.push_back(line); });

  LOOM::IRenderFactory* factory = nullptr;
  ASSERT_TRUE(LOOM::CreateRenderFactoryGdi(&factory));
  LOOM::IImgDecoderFactory* decoders = nullptr;
  ASSERT_TRUE(LOOM::CreateImgDecoderFactoryGdip(&decoders));
  factory->SetImgDecoderFactory(decoders);
  decoders->Release();
  app_ = new LOOM::SApplication(factory, GetModuleHandleW(nullptr));
  // The local reference is dropped once the application has the factory; the decoders, translators
  // and provider are handed over the same way.
  factory->Release();
  LOOM::ITranslatorMgr* translators = nullptr;
  ASSERT_TRUE(LOOM::CreateTranslatorMgr(&translators));
  app_->SetTranslator(translators);
  translators->Release();
  LOOM::IResProvider* program = nullptr;
  ASSERT_TRUE(LOOM::CreateResProviderOfType(0, &program));
  program->Init(reinterpret_cast<WPARAM>(GetModuleHandleW(nullptr)), 0);
  app_->AddResProvider(program);
  program->Release();
}

void LanguageFixture::TearDown() {
  // A failed ASSERT in SetUp still leads here, possibly with app_ null, which delete accepts. The
  // sink captures this fixture, so it must be removed before the fixture goes.
  delete app_;
  setAppLogSink(nullptr);
  setExeDirectoryOverride(std::wstring());
  AppContext::getInstance().setLanguage(L"zh_CN");
  std::filesystem::remove_all(folder_);
}

int LanguageFixture::countLines(const std::string& part) const {
  int count = 0;
  for (const AppLogLine& line : lines_) {
    count += std::string(line.category) == "language" && line.text.find(part) != std::string::npos;
  }
  return count;
}

std::wstring LanguageFixture::translate(const wchar_t* key, const wchar_t* context) {
  LOOM::TStringT<wchar_t> out;
  app_->TranslateString(out, key, context);
  return std::wstring(static_cast<const wchar_t*>(out));
}

std::string narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    char bytes[8];
    // Converts one wchar_t at a time: é appends two bytes, and a failed conversion appends none.
    int n = WideCharToMultiByte(CP_UTF8, 0, &c, 1, bytes, sizeof bytes, nullptr, nullptr);
    out.append(bytes, n > 0 ? n : 0);
  }
  return out;
}
