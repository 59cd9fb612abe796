// Font handles and font enumeration.
#include <windows.h>

#include <fontconfig/fontconfig.h>

#include <cwchar>
#include <set>
#include <string>

#include "dc.h"
#include "text_engine.h"

using namespace platform_gdi;

namespace {

// The length of -1 makes both calls count the terminator: "Arial" needs 6 units, and the last
// resize cuts the string back to 5. A failed conversion gives an empty string.
std::wstring FromUtf8(const char* s) {
    std::wstring out;
    int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    if (n <= 0) return out;
    out.resize(static_cast<size_t>(n));
    n = MultiByteToWideChar(CP_UTF8, 0, s, -1, &out[0], n);
    out.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    return out;
}

// Only the face name, character set and weight are filled in; the other fields, the text metrics
// included, reach the callback as zero. The name is cut to 31 characters, and the zeroed structure
// supplies its terminator.
int Report(const std::wstring& face, FONTENUMPROCW proc, LPARAM lParam) {
    LOGFONTW lf{};
    std::wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfWeight = FW_NORMAL;
    TEXTMETRICW tm{};
    tm.tmWeight = FW_NORMAL;
    return proc(&lf, &tm, TRUETYPE_FONTTYPE, lParam);
}

}  // namespace

extern "C" {

HFONT CreateFontIndirectW(const LOGFONTW* lplf) {
    if (!lplf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto font = makeRef<FontObject>();
    font->logFont = *lplf;
    // The caller's array may be filled to the end without a terminator; forcing one here lets
    // later code read the name as a string.
    font->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
    return EnterNew<HFONT>(font);
}

HFONT CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                  DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                  DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName) {
    LOGFONTW lf{};
    lf.lfHeight = cHeight;
    lf.lfWidth = cWidth;
    lf.lfEscapement = cEscapement;
    lf.lfOrientation = cOrientation;
    lf.lfWeight = cWeight;
    // Compared with zero before narrowing, since a plain cast to BYTE would turn a true value such
    // as 256 into 0.
    lf.lfItalic = static_cast<BYTE>(bItalic != 0);
    lf.lfUnderline = static_cast<BYTE>(bUnderline != 0);
    lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut != 0);
    lf.lfCharSet = static_cast<BYTE>(iCharSet);
    lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
    lf.lfQuality = static_cast<BYTE>(iQuality);
    lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
    // A null name leaves the face empty. At most 31 characters are copied, so the zeroed last
    // element stays as the terminator.
    if (pszFaceName) std::wcsncpy(lf.lfFaceName, pszFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

// Reports each face once. A named face is reported when a font of that family is installed
// or when the font configuration maps the name onto one; the result is the last value the
// callback returned, 1 when nothing was reported.
int EnumFontsW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam) {
    if (!LookupDc(hdc) || !lpProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Held until the function returns, so the callbacks run under it as well as the fontconfig
    // calls.
    TextLock lock;
    if (lpLogfont && *lpLogfont) {
        if (!FamilyExists(ToUtf8(lpLogfont, std::wcslen(lpLogfont)))) return 1;
        // Passes on the name as the caller wrote it, not the family that the configuration may map
        // it to.
        return Report(lpLogfont, lpProc, lParam);
    }
    // Several listed fonts can share a family name; the set keeps each name once and also fixes
    // the order of the callbacks, sorted by character value.
    std::set<std::wstring> families;
    // An empty pattern matches every font, and the object set limits what comes back to the family
    // name.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* listed = FcFontList(TextConfig(), pattern, objects);
    if (listed) {
        for (int i = 0; i < listed->nfont; ++i) {
            FcChar8* family = nullptr;
            // Takes only the first family name of each font. The string belongs to the pattern, so
            // it is converted before the font set is destroyed.
            if (FcPatternGetString(listed->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
                families.insert(FromUtf8(reinterpret_cast<const char*>(family)));
            }
        }
        FcFontSetDestroy(listed);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    int result = 1;
    // By now the fontconfig objects are freed, so a callback that ends the listing early leaves
    // nothing behind. Its zero is also the result.
    for (const std::wstring& face : families) {
        result = Report(face, lpProc, lParam);
        if (!result) break;
    }
    return result;
}

// Gives the same result as EnumFontsW: a named family is reported once, not once for each of its
// styles.
int EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam) {
    return EnumFontsW(hdc, lpLogfont, lpProc, lParam);
}

}  // extern "C"
