/*
 * Reads a signed integer from the front of wide text, in decimal or, with the flag, 0x
 * hexadecimal; text after the last digit is ignored.
 */
#include <shlwapi.h>

#include <cstdint>

namespace {

int DigitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    // Above either base, so it ends the digit loop.
    return 99;
}

}  // namespace

extern "C" BOOL StrToIntExW(LPCWSTR pszString, DWORD dwFlags, int* piRet) {
    if (piRet) *piRet = 0;
    if (!pszString || !piRet) return FALSE;
    const wchar_t* p = pszString;
    while (*p == L' ' || *p == L'\t' || *p == L'\n' || *p == L'\r') ++p;
    bool negative = false;
    if (*p == L'-' || *p == L'+') negative = *p++ == L'-';
    unsigned base = 10;
    // The prefix counts only before a hex digit: "0x1F" gives 31, while "0xg" stays decimal and
    // gives 0 with TRUE.
    if ((dwFlags & STIF_SUPPORT_HEX) && p[0] == L'0' && (p[1] == L'x' || p[1] == L'X') &&
        DigitValue(p[2]) < 16) {
        base = 16;
        p += 2;
    }
    // Wraps at 32 bits like the system's own parser.
    uint32_t value = 0;
    int digits = 0;
    for (int d; (d = DigitValue(*p)) < static_cast<int>(base); ++p, ++digits) value = value * base + d;
    if (digits == 0) return FALSE;
    *piRet = static_cast<int>(negative ? 0u - value : value);
    return TRUE;
}
