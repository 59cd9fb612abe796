/*
 * Keeps seven weekday captions that start with Chinese defaults, can be replaced one by one
 * through attributes, and are translated with the given provider.
 */
#include "control/SWeekdayCaptions.h"

#include <cwchar>

#include "SNamedValueResolve.h"
#include "SObjectImpl.h"

namespace LOOM {

namespace {
// Starts with Sunday, so index 0 is Sunday and 6 is Saturday.
const wchar_t* const kDefaultCaptions[7] = {L"日", L"一", L"二", L"三", L"四", L"五", L"六"};
}  // namespace

SWeekdayCaptions::SWeekdayCaptions(ITrCtxProvider* provider) {
    for (int i = 0; i < 7; ++i) {
        texts_[i].SetProvider(provider);
        texts_[i].SetText(kDefaultCaptions[i]);
    }
}

void SWeekdayCaptions::Retranslate() {
    for (STranslatedText& text : texts_) text.Retranslate();
}

BOOL SWeekdayCaptions::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value) {
    for (int i = 0; i < 7; ++i) {
        wchar_t caption[10];
        // Attribute names count from 1 and the array from 0: "title-1" sets the Sunday caption.
        std::swprintf(caption, 10, L"title-%d", i + 1);
        if (AttributeNameIs(name, caption)) {
            texts_[i].SetText(ResolveStringValue(value));
            return TRUE;
        }
    }
    return FALSE;
}

TStringT<wchar_t> SWeekdayCaptions::Get(int weekday) const {
    // A weekday outside 0 to 6 gives an empty string.
    return weekday >= 0 && weekday < 7 ? texts_[weekday].GetText(FALSE) : TStringT<wchar_t>();
}

}  // namespace LOOM
