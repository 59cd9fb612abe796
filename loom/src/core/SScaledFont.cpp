/*
 * Pairs a font with its description so it can be fetched again at another scale. Without a font
 * pool the font becomes null, and Rescale ignores an empty description.
 */
#include "SScaledFont.h"

#include "SFontPool.h"

namespace LOOM {

namespace {

IFont* FetchFont(const TStringT<wchar_t>& description, int scale) {
    SFontPool* pool = SFontPool::GetSingletonPtr();
    return pool ? pool->FindOrCreateFont(description, scale) : nullptr;
}

}  // namespace

void SScaledFont::Set(const TStringT<wchar_t>& description, int scale) {
    description_ = description;
    font_ = FetchFont(description, scale);
}

void SScaledFont::Rescale(int scale) {
    if (!description_.IsEmpty()) font_ = FetchFont(description_, scale);
}

}  // namespace LOOM
