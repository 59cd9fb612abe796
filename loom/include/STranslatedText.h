// A text kept in two forms: as set (raw) and as translated in its provider's context.
#pragma once

#include "TStringT.h"

namespace LOOM {

// Whoever knows the context in which a text is translated (a window answers its container's).
struct ITrCtxProvider {
    virtual const wchar_t* GetTranslationContext() const = 0;

protected:
    ~ITrCtxProvider() = default;
};

class STranslatedText {
public:
    explicit STranslatedText(ITrCtxProvider* provider = nullptr) : provider_(provider) {}

    // Stores the raw text and translates it.
    void SetText(const TStringT<wchar_t>& text);
    TStringT<wchar_t> GetText(BOOL raw) const { return raw ? raw_ : translated_; }
    // Translates the raw text again (after a language switch); without a provider nothing.
    void Retranslate();
    void SetProvider(ITrCtxProvider* provider) { provider_ = provider; }

private:
    ITrCtxProvider* provider_;
    TStringT<wchar_t> raw_;
    TStringT<wchar_t> translated_;
};

// The application's translation of a text in a context; the text itself without one.
TStringT<wchar_t> TranslateText(const TStringT<wchar_t>& source, const wchar_t* context);

}  // namespace LOOM
