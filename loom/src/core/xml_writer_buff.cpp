/*
 * Gathers UTF-16 output into a zero-terminated wchar_t buffer, turning each surrogate pair into
 * one code point even when its halves arrive in separate calls; a write that would pass the unit
 * limit is dropped whole.
 */
#include "xml_writer_buff.h"

#include <cstring>

namespace LOOM {

void xml_writer_buff::write(const void* data, size_t size) {
    size_t count = size / 2;
    if (units_ + count > kMaxUnits) return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < count; ++i) {
        char16_t unit;
        std::memcpy(&unit, bytes + i * 2, sizeof(unit));
        if (pendingHigh_) {
            char16_t high = pendingHigh_;
            pendingHigh_ = 0;
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                buffer_[length_++] = static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                continue;
            }
            buffer_[length_++] = static_cast<wchar_t>(high);
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            pendingHigh_ = unit;
            continue;
        }
        buffer_[length_++] = static_cast<wchar_t>(unit);
    }
    units_ += count;
    buffer_[length_] = 0;
}

}  // namespace LOOM
