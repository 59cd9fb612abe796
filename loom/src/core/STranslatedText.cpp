/*
 * Keeps a raw text beside its translation, so that Retranslate can start from the source again;
 * without an application object the source itself serves as the translation.
 */
#include "STranslatedText.h"

#include "SApplication.h"

namespace LOOM {

TStringT<wchar_t> TranslateText(const TStringT<wchar_t>& source, const wchar_t* context) {
    SApplication* app = SApplication::GetSingletonPtr();
    if (!app) return source;
    TStringT<wchar_t> out;
    return app->TranslateString(out, source, context ? context : L"");
}

void STranslatedText::SetText(const TStringT<wchar_t>& text) {
    raw_ = text;
    Retranslate();
}

void STranslatedText::Retranslate() {
    // Without a provider translated_ keeps its former value.
    if (provider_) translated_ = TranslateText(raw_, provider_->GetTranslationContext());
}

}  // namespace LOOM
