// The translator manager of the application: the current language and the installed
// translators, newest first.
#pragma once

#include "ITranslator.h"
#include "SLinkedList.h"

namespace LOOM {

class STranslatorMgr : public TObjRefImpl<ITranslatorMgr> {
public:
    STranslatorMgr();
    ~STranslatorMgr() override;

    void SetLanguage(const wchar_t* name) override;
    void GetLanguage(wchar_t name[kLanguageNameChars]) override;
    BOOL CreateTranslator(ITranslator** out) override;
    BOOL InstallTranslator(ITranslator* translator) override;
    BOOL UninstallTranslator(REFGUID id) override;
    int Translate(const wchar_t* source, const wchar_t* context, wchar_t* buffer, int size) override;
    BOOL GetFontOverride(const wchar_t* fontName, LOGFONTW* logFont) override;

    int GetTranslatorCount() const { return translators_.GetCount(); }

private:
    void ReleaseAll();

    wchar_t language_[kLanguageNameChars];
    SLinkedList<ITranslator*> translators_;
};

// A new manager with one reference; always TRUE.
BOOL CreateTranslatorMgr(ITranslatorMgr** out);

}  // namespace LOOM
