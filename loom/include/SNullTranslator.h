// The translator manager the application starts with: no language, nothing translated.
#pragma once

#include "ITranslator.h"

namespace LOOM {

// Meets the whole manager interface without keeping state: a language passed to SetLanguage is
// dropped, and GetLanguage still yields an empty name.
class SNullTranslator : public TObjRefImpl<ITranslatorMgr> {
public:
    void SetLanguage(const wchar_t*) override {}
    void GetLanguage(wchar_t name[kLanguageNameChars]) override { name[0] = 0; }
    // Nulls the caller's pointer before failing, so no stale value remains; out may be null.
    BOOL CreateTranslator(ITranslator** out) override {
        if (out) *out = nullptr;
        return FALSE;
    }
    BOOL InstallTranslator(ITranslator*) override { return FALSE; }
    BOOL UninstallTranslator(REFGUID) override { return FALSE; }
    int Translate(const wchar_t*, const wchar_t*, wchar_t*, int) override { return 0; }
    BOOL GetFontOverride(const wchar_t*, LOGFONTW*) override { return FALSE; }
};

}  // namespace LOOM
