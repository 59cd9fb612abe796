// The reader of resource libraries, on any bytes: it reads nothing outside them, every entry it
// accepts points into them (its texts and its data with their closing zeros), and its verdict
// is repeatable.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

#include "elf_resource_image.h"
#include "fuzz_check.h"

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
  return 0;
}
