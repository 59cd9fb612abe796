// The rich-text reader on any bytes: it ends, gives the same text twice, never more text than
// it was given bytes, and no zeros.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "rtf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 18) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string text = platform_richedit::RtfToPlainText(bytes);
    FUZZ_CHECK(text == platform_richedit::RtfToPlainText(bytes));
    FUZZ_CHECK(text.size() <= size);
    FUZZ_CHECK(text.find(u'\0') == std::u16string::npos);
    return 0;
}
