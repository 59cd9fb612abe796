/*
 * Converts text between UTF-8 and wide characters under the Windows calling rules, and measures
 * strings. Both converters check the code page, flags and buffers first, run the codec once, then
 * turn its counters into a result or a last error. With an output size of 0 the codec gets no
 * buffer and the call only reports the size needed.
 */
#include <stringapiset.h>
#include <winbase.h>

#include <climits>
#include <cstring>
#include <cwchar>

#include <platform/utf_codec.h>

namespace {

// Every code page this system knows is UTF-8; the named ones are its spellings.
bool IsUtf8CodePage(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP || codePage == CP_UTF8;
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

extern "C" {

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
    if (!IsUtf8CodePage(CodePage)) return Fail(ERROR_INVALID_PARAMETER);
    // The other spellings also accept the composition and glyph flags, which change nothing: only
    // MB_ERR_INVALID_CHARS is read below.
    DWORD allowed = CodePage == CP_UTF8
                        ? MB_ERR_INVALID_CHARS
                        : MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    if (dwFlags & ~allowed) return Fail(ERROR_INVALID_FLAGS);
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }

    // With -1 the terminator is converted and counted too: "ab" gives 3, but with a length of 2 it
    // gives 2 and nothing terminates the output.
    size_t length = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    platform_nls::CodecResult r = platform_nls::Utf8ToWide(
        lpMultiByteStr, length, cchWideChar > 0 ? lpWideCharStr : nullptr, static_cast<size_t>(cchWideChar));
    if (r.invalid && (dwFlags & MB_ERR_INVALID_CHARS)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    if (r.utf16Units > INT_MAX) return Fail(ERROR_INVALID_PARAMETER);
    // A size query answers with the UTF-16 count, while a real conversion answers with the units
    // counted for the buffer, so a caller should take its final length from the second call.
    if (cchWideChar == 0) return static_cast<int>(r.utf16Units);
    if (r.units > static_cast<size_t>(cchWideChar)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<int>(r.units);
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar) {
    if (!IsUtf8CodePage(CodePage)) return Fail(ERROR_INVALID_PARAMETER);
    if (CodePage == CP_UTF8) {
        if (dwFlags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) return Fail(ERROR_INVALID_FLAGS);
        if (lpDefaultChar || lpUsedDefaultChar) return Fail(ERROR_INVALID_PARAMETER);
    }
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }

    size_t length = cchWideChar == -1 ? std::wcslen(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    platform_nls::CodecResult r = platform_nls::WideToUtf8(
        lpWideCharStr, length, cbMultiByte > 0 ? lpMultiByteStr : nullptr, static_cast<size_t>(cbMultiByte));
    if (r.invalid && (dwFlags & WC_ERR_INVALID_CHARS)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    // Set before the size checks, so a size query or a short buffer fills it in too; a strict call
    // with invalid input has already returned.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = r.invalid ? TRUE : FALSE;
    if (r.units > INT_MAX) return Fail(ERROR_INVALID_PARAMETER);
    if (cbMultiByte == 0) return static_cast<int>(r.units);
    if (r.units > static_cast<size_t>(cbMultiByte)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<int>(r.units);
}

int WINAPI lstrlenW(LPCWSTR lpString) {
    if (!lpString) return 0;
    size_t n = std::wcslen(lpString);
    // Clamped, since a longer length would not fit the int result.
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

int WINAPI lstrlenA(LPCSTR lpString) {
    if (!lpString) return 0;
    size_t n = std::strlen(lpString);
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

}  // extern "C"
