/*
 * Converts strings between wide characters and a given code page. Short results go through a stack
 * buffer in one call; longer ones are measured and then converted into an allocated buffer.
 * Failure and empty input both give an empty string.
 */
#include "SStringConvert.h"

namespace LOOM {

namespace {

constexpr int kStackChars = 1024;

}  // namespace

TStringT<wchar_t> ConvertMultiByteToWide(const TStringT<char>& text, UINT codePage) {
    wchar_t stackBuffer[kStackChars];
    int n = MultiByteToWideChar(codePage, 0, text, text.GetLength(), stackBuffer, kStackChars);
    if (n > 0) return TStringT<wchar_t>(stackBuffer, n);
    // Just a full stack buffer leads to the second path: a result of 1500 characters exceeds the
    // 1024 available and is measured first. Other errors would fail again.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return TStringT<wchar_t>();

    int size = MultiByteToWideChar(codePage, 0, text, text.GetLength(), nullptr, 0);
    if (size <= 0) return TStringT<wchar_t>();
    TStringT<wchar_t> result;
    wchar_t* buffer = result.GetBufferOfLength(size);
    if (!buffer) return TStringT<wchar_t>();
    n = MultiByteToWideChar(codePage, 0, text, text.GetLength(), buffer, size);
    if (n <= 0) return TStringT<wchar_t>();
    // Sets the length to what was actually written.
    result.CommitBuffer(n);
    return result;
}

TStringT<char> ConvertWideToMultiByte(const TStringT<wchar_t>& text, UINT codePage) {
    char stackBuffer[kStackChars];
    int n = WideCharToMultiByte(codePage, 0, text, text.GetLength(), stackBuffer, kStackChars, nullptr, nullptr);
    if (n > 0) return TStringT<char>(stackBuffer, n);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return TStringT<char>();

    int size = WideCharToMultiByte(codePage, 0, text, text.GetLength(), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return TStringT<char>();
    TStringT<char> result;
    char* buffer = result.GetBufferOfLength(size);
    if (!buffer) return TStringT<char>();
    n = WideCharToMultiByte(codePage, 0, text, text.GetLength(), buffer, size, nullptr, nullptr);
    if (n <= 0) return TStringT<char>();
    result.CommitBuffer(n);
    return result;
}

// Takes an unused code page so its signature matches the converters.
TStringT<wchar_t> CopyWideString(const TStringT<wchar_t>& text, UINT) { return text; }

}  // namespace LOOM
