// UTF-8 and UTF-32 codecs behind the code-page conversions. Invalid input becomes U+FFFD
// (one replacement per maximal invalid subsequence) unless the caller asks for strictness.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform_nls {

constexpr char32_t kReplacementChar = 0xFFFD;

struct CodecResult {
    size_t units = 0;      // output units (wchar_t or bytes) the whole input needs
    size_t utf16Units = 0; // the same text counted in UTF-16 units
    bool invalid = false;  // some input was not valid and was replaced
};

// Decodes the sequence at text (available bytes); sets *used to the bytes taken and
// *valid to false for a replaced sequence.
char32_t DecodeUtf8(const unsigned char* text, size_t available, size_t* used, bool* valid);

// Encodes a code point into out (room for 4 bytes); returns the byte count.
size_t EncodeUtf8(char32_t cp, char* out);

// Reads one wide character at text; a surrogate pair stored in two wchar_t is joined.
// Lone surrogates and values outside Unicode give U+FFFD with *valid false.
char32_t ReadWide(const wchar_t* text, size_t available, size_t* used, bool* valid);

// Converts UTF-8 to UTF-32, writing at most capacity characters when out is not null.
CodecResult Utf8ToWide(const char* in, size_t length, wchar_t* out, size_t capacity);

// Converts UTF-32 to UTF-8, writing at most capacity bytes when out is not null.
CodecResult WideToUtf8(const wchar_t* in, size_t length, char* out, size_t capacity);

}  // namespace platform_nls
