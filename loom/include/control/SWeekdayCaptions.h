// The seven weekday captions of the calendars, Sunday first: texts translated in the window's
// context, with the built-in captions until a layout gives its own.
#pragma once

#include "STranslatedText.h"
#include "TStringT.h"

namespace LOOM {

class SWeekdayCaptions {
public:
    explicit SWeekdayCaptions(ITrCtxProvider* provider);

    // Translates again, once the window knows its context or the language changed.
    void Retranslate();
    // "title-1" (Sunday) to "title-7" (Saturday), named strings resolved; FALSE for other names.
    BOOL ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value);
    TStringT<wchar_t> Get(int weekday) const;

private:
    STranslatedText texts_[7];
};

}  // namespace LOOM
