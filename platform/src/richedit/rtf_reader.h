// Takes the plain text out of a rich-text (RTF) document: paragraphs, tabs, special
// characters, Unicode and code-page escapes; formatting, tables of fonts and colours,
// pictures and other destinations are dropped. Malformed input never fails: what can be
// read is returned.
#pragma once

#include <string>

namespace platform_richedit {

// Paragraph and line breaks come out as '\r'.
std::u16string RtfToPlainText(const std::string& rtf);

}  // namespace platform_richedit
