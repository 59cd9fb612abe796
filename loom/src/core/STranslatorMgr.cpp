/*
 * Keeps the installed translators of one language and asks them in turn for a translation. The
 * list holds a reference to each translator, taken on installation and given up on removal, on a
 * change of language or in the destructor. New translators go to the head, so the latest one is
 * asked first and is also the one that supplies font overrides.
 */
#include "STranslatorMgr.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "STranslator.h"
#include "SRefPtr.h"

namespace LOOM {

STranslatorMgr::STranslatorMgr() : translators_(10) { language_[0] = 0; }

STranslatorMgr::~STranslatorMgr() { ReleaseAll(); }

void STranslatorMgr::ReleaseAll() {
    while (!translators_.IsEmpty()) translators_.RemoveTail()->Release();
}

void STranslatorMgr::SetLanguage(const wchar_t* name) {
    if (!name) name = L"";
    // Setting the same name again keeps the installed translators; a different one drops them all.
    if (std::wcscmp(name, language_) != 0) ReleaseAll();
    std::wcsncpy(language_, name, kLanguageNameChars - 1);
    language_[kLanguageNameChars - 1] = 0;
}

void STranslatorMgr::GetLanguage(wchar_t name[kLanguageNameChars]) { std::wcscpy(name, language_); }

BOOL STranslatorMgr::CreateTranslator(ITranslator** out) {
    if (!out) return FALSE;
    return CreateRefInto<STranslator>(out);
}

BOOL STranslatorMgr::InstallTranslator(ITranslator* translator) {
    if (!translator) return FALSE;
    // While no language is set, the translator being installed decides it, and later ones must
    // carry the same name.
    if (!language_[0]) translator->GetName(language_);
    if (!translator->IsNamed(language_)) return FALSE;
    const GUID id = translator->GetGuid();
    for (auto* node = translators_.GetHeadNode(); node; node = SLinkedList<ITranslator*>::Next(node)) {
        const GUID other = node->data_->GetGuid();
        // A GUID can be installed once, so UninstallTranslator may stop at its first match.
        if (std::memcmp(&id, &other, sizeof id) == 0) return FALSE;
    }
    if (!translators_.AddHead(translator)) return FALSE;
    // The reference is taken after the insertion succeeded, so a failure leaves the count as it
    // was.
    translator->AddRef();
    return TRUE;
}

BOOL STranslatorMgr::UninstallTranslator(REFGUID id) {
    for (auto* node = translators_.GetHeadNode(); node; node = SLinkedList<ITranslator*>::Next(node)) {
        const GUID other = node->data_->GetGuid();
        if (std::memcmp(&id, &other, sizeof other) != 0) continue;
        ITranslator* translator = node->data_;
        translators_.RemoveAt(node);
        translator->Release();
        return TRUE;
    }
    return FALSE;
}

int STranslatorMgr::Translate(const wchar_t* source, const wchar_t* context, wchar_t* buffer, int size) {
    if (!source || !*source) return 0;
    for (auto* node = translators_.GetHeadNode(); node; node = SLinkedList<ITranslator*>::Next(node)) {
        int result = node->data_->Translate(source, context, buffer, size);
        // -1 means this translator has the text but the buffer is too small, so the search ends
        // here instead of falling through to an older translator.
        if (result > 0 || result == -1) return result;
    }
    return 0;
}

BOOL STranslatorMgr::GetFontOverride(const wchar_t* fontName, LOGFONTW* logFont) {
    if (translators_.IsEmpty()) return FALSE;
    return translators_.GetHead()->GetFontOverride(fontName, logFont);
}

BOOL CreateTranslatorMgr(ITranslatorMgr** out) {
    if (!out) return FALSE;
    return CreateRefInto<STranslatorMgr>(out);
}

}  // namespace LOOM
