// Output target of the XML writer that turns a node back into wide text. The writer is run
// with UTF-16 output, so the limit counts UTF-16 units as the text's consumers expect: a
// chunk that would take the text past 20479 units is dropped whole.
#pragma once

#include <pugixml.hpp>

namespace LOOM {

class xml_writer_buff : public pugi::xml_writer {
public:
    static constexpr size_t kCapacity = 20481;
    static constexpr size_t kMaxUnits = 20479;

    xml_writer_buff() { buffer_[0] = 0; }

    // data holds size / 2 UTF-16 units (a trailing odd byte is not a unit).
    void write(const void* data, size_t size) override;

    const wchar_t* buffer() const { return buffer_; }
    size_t size() const { return length_; }
    size_t units() const { return units_; }

private:
    wchar_t buffer_[kCapacity];
    size_t length_ = 0;    // wchar_t characters in the buffer
    size_t units_ = 0;     // the same text in UTF-16 units
    char16_t pendingHigh_ = 0;  // a high surrogate whose low half ends the chunk
};

}  // namespace LOOM
