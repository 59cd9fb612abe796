// The reader of resource libraries, on any bytes: it reads nothing outside them, every entry it
// accepts points into them (its texts and its data with their closing zeros), and its verdict
// is repeatable. What the framework builds from a library it accepts (skins and their images,
// the edit menu, the message box; a menu of each of its documents) stays within the library's
// budget or is refused whole, leaving nothing of it behind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

#include "IImgDecoder.h"
#include "IRender.h"
#include "SApplication.h"
#include "SRicheditMenuDef.h"
#include "SSkinPool.h"
#include "SSkinPoolMgr.h"
#include "SXml.h"
#include "control/SMenuEx.h"
#include "control/SNativeMenu.h"
#include "elf_resource_image.h"
#include "fuzz_check.h"
#include "memory_provider.h"

namespace {

bool within(const platform::ResourceImage& image, const void* at, size_t length) {
  const unsigned char* first = image.bytes.get();
  const auto* p = static_cast<const unsigned char*>(at);
  return p >= first && length <= image.size && static_cast<size_t>(p - first) <= image.size - length;
}

void checkText(const platform::ResourceImage& image, const wchar_t* text) {
  if (text == nullptr) return;
  const size_t length = std::wcslen(text);  // ASan stops a read past the copy
  FUZZ_CHECK(length <= platform::kLongestResourceName);
  FUZZ_CHECK(within(image, text, (length + 1) * sizeof(wchar_t)));
}

// An exact copy, so that ASan sees any read past the file's bytes.
void copyInto(platform::ResourceImage* image, const uint8_t* data, size_t size) {
  image->bytes.reset(new unsigned char[size]);
  if (size > 0) std::memcpy(image->bytes.get(), data, size);
  image->size = size;
}

LOOM::SApplication* app() {
  static LOOM::SApplication* made = [] {
    LOOM::IRenderFactory* factory = nullptr;
    LOOM::CreateRenderFactoryGdi(&factory);
    LOOM::IImgDecoderFactory* decoders = nullptr;
    LOOM::CreateImgDecoderFactoryGdip(&decoders);
    factory->SetImgDecoderFactory(decoders);
    decoders->Release();
    auto* application = new LOOM::SApplication(factory, nullptr);
    factory->Release();
    return application;
  }();
  return made;
}

// What start-up builds from a system library, then a menu of each of its documents.
void build(const platform::ResourceImage& image) {
  LOOM::SApplication* application = app();
  LOOM::SSkinPool* builtin = LOOM::SSkinPoolMgr::GetSingletonPtr()->GetBuiltinPool();
  LOOM::SRicheditMenuDef* editMenu = LOOM::SRicheditMenuDef::GetSingletonPtr();
  builtin->RemoveAll();
  editMenu->SetMenuTemplate(pugi::xml_node());
  auto* provider = new loom_test::MemoryProvider();
  for (const HarluneResourceEntry& entry : image.entries) {
    if (entry.type == nullptr || entry.name == nullptr) continue;  // numbered: none the framework asks for
    provider->Add(entry.type, entry.name, std::string(reinterpret_cast<const char*>(entry.data), entry.size));
  }
  const int failures = application->LoadSystemResources(provider);
  FUZZ_CHECK(application->GetProviderCount() == 0);
  if (failures & LOOM::kSysResourcesRefused) {
    FUZZ_CHECK(builtin->GetSkin(LOOM::kSystemSkinNames[0], 100) == nullptr);
    FUZZ_CHECK(!editMenu->GetMenuTemplate());
  }
  if (editMenu->GetMenuTemplate()) {
    LOOM::SNativeMenu menu;
    menu.LoadMenu(editMenu->GetMenuTemplate());
  }
  for (const HarluneResourceEntry& entry : image.entries) {
    // Within the bound a library's documents have in all.
    if (entry.size > (size_t{4} << 20)) continue;
    LOOM::SXmlDoc doc;
    if (!doc.LoadBuffer(entry.data, entry.size)) continue;
    LOOM::SNativeMenu native;
    native.LoadMenu(doc.document_element());
    LOOM::SMenuEx popup;
    popup.LoadMenu(doc.document_element());
  }
  provider->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > platform::kLargestResourceLibrary) return 0;
  platform::ResourceImage image;
  copyInto(&image, data, size);
  const std::string fault = platform::readResourceImage(&image);
  if (!fault.empty()) {
    FUZZ_CHECK(image.entries.empty());
  } else {
    FUZZ_CHECK(image.entries.size() <= platform::kMostResources);
    for (const HarluneResourceEntry& entry : image.entries) {
      checkText(image, entry.type);
      checkText(image, entry.name);
      FUZZ_CHECK(within(image, entry.data, size_t{entry.size} + 1));
      FUZZ_CHECK(entry.data[entry.size] == 0);
    }
  }
  platform::ResourceImage again;
  copyInto(&again, data, size);
  FUZZ_CHECK(platform::readResourceImage(&again) == fault);
  FUZZ_CHECK(again.entries.size() == image.entries.size());
  if (fault.empty()) build(image);
  return 0;
}
