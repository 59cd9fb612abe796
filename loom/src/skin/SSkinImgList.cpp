/*
 * Draws one picture out of a strip of equally large ones, the base for the other image skins.
 * Attributes load the strip and say how it is divided, stateMap_ can redirect part numbers to
 * pictures, and DrawPartImpl cuts the source rectangle and draws it. Colorize tints the pixels in
 * place and keeps an untinted copy in backup_ to start from again. Both bitmaps are carried into
 * scaled copies, and their pixels are charged to budget_ if there is one.
 */
#include "SSkinImgList.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "ReadAttrValue.h"
#include "SColorize.h"
#include "SLog.h"
#include "SStringConvert.h"
#include "SkinServices.h"
#include "SkinValues.h"
#include "SplitString.h"

namespace LOOM {

namespace {

// Scaled copies larger than this are not made: such a bitmap is no skin but a mistake (or a
// scale far off), and allocating it could exhaust memory.
constexpr int kMaxScaledSide = 8192;

}  // namespace

// The strip is divided along one axis only, rounding down: 65 pixels with 4 states give pictures
// of 16, and the last pixel is unused.
SIZE SSkinImgList::GetPartSize() const {
    if (!bitmap_) return SIZE{0, 0};
    SIZE size = bitmap_->Size();
    int states = std::max(states_, 1);  // a strip of no states holds one picture
    if (vertical_) {
        size.cy /= states;
    } else {
        size.cx /= states;
    }
    return size;
}

// With a state map the parts are its entries, however many pictures the strip has.
int SSkinImgList::GetPartCount() const {
    return stateMap_.empty() ? states_ : static_cast<int>(stateMap_.size());
}

// Takes a picture number, already mapped, and does not check it. Picture 2 of a horizontal strip
// of 16 by 16 pictures is 32,0,48,16.
RECT SSkinImgList::GetPartRect(int part) const {
    SIZE s = GetPartSize();
    if (vertical_) return RECT{0, part * s.cy, s.cx, (part + 1) * s.cy};
    return RECT{part * s.cx, 0, (part + 1) * s.cx, s.cy};
}

// Packs two values: the filter level in the high 16 bits, the mode in the low ones. Level 3 gives
// 0x30000 plus the mode, so the mode has to be masked out before it is compared.
UINT SSkinImgList::GetExpandMode() const {
    UINT mode = autoFit_ ? (tile_ ? EM_TILE : EM_STRETCH) : EM_NULL;
    return (static_cast<UINT>(filterLevel_) << 16) | mode;
}

void SSkinImgList::SetStates(int states) { states_ = states; }

BOOL SSkinImgList::SetImage(IBitmap* bitmap) {
    bitmap_ = bitmap;
    // A new image is not colourised: the backup of the old one no longer fits it.
    backup_ = nullptr;
    // Back to "no tint", or Colorize with the previous colour would return early and leave the new
    // image untinted.
    colorizeColor_ = 0;
    return TRUE;
}

void SSkinImgList::ReportMissingImage() const {
    // Drawing repeats, so the warning is given once; ApplySrc clears the flag when an image is
    // loaded.
    if (missingReported_) return;
    missingReported_ = true;
    LOOM_LOG(kLogWarning, "LOOM::SSkinImgList::DrawPartImpl", "[SSkinImgList] skin \"%s\" has no image (src \"%s\"): nothing drawn",
             static_cast<const char*>(ConvertWideToMultiByte(name_, CP_UTF8)), static_cast<const char*>(ConvertWideToMultiByte(src_, CP_UTF8)));
}

void SSkinImgList::DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) {
    if (!bitmap_) {
        ReportMissingImage();
        return;
    }
    // With the map 0-2, part 1 shows picture 2. A part past the end of the map keeps its number.
    // The range check comes afterwards because map entries are not compared with states_ when they
    // are read.
    if (part >= 0 && part < static_cast<int>(stateMap_.size())) part = stateMap_[part];
    // A picture beyond the strip is not in the image.
    if (part < 0 || part >= std::max(states_, 1)) return;
    RECT src = GetPartRect(part);
    if (src.right <= src.left || src.bottom <= src.top) return;
    RECT dest = *rect;
    UINT mode = GetExpandMode();
    if ((mode & 0xFFFF) == EM_NULL) {
        // Unscaled: the picture only, not its neighbours in the strip.
        dest.right = std::min(dest.right, dest.left + (src.right - src.left));
        dest.bottom = std::min(dest.bottom, dest.top + (src.bottom - src.top));
    }
    target->DrawBitmapEx(&dest, bitmap_, &src, mode, alpha);
}

void SSkinImgList::Colorize(COLORREF colour) {
    if (!enableColorize_ || colour == colorizeColor_) return;
    // Recorded before the work is done, so after a refused or failed copy the same colour is not
    // tried, charged and logged again.
    colorizeColor_ = colour;
    // An existing backup means the pixels are tinted already. They are restored first, since a
    // second tint would otherwise be laid over the first.
    if (backup_) {
        void* pixels = bitmap_->GetPixelBuffer();
        const void* saved = backup_->GetPixelBits();
        bool sameSize = backup_->Width() == bitmap_->Width() && backup_->Height() == bitmap_->Height();
        // The byte count is taken from the image at 4 bytes a pixel, so a backup of another size
        // would be read past its end or copied askew.
        if (pixels && saved && sameSize) std::memcpy(pixels, saved, static_cast<size_t>(bitmap_->Width()) * bitmap_->Height() * 4);
        if (pixels) bitmap_->ReleasePixelBuffer(pixels);
    } else {
        if (!bitmap_) return;
        // The copy kept to restore from is the library's pixels as much as the image.
        if (budget_ && !budget_->ChargeImage(bitmap_->Width(), bitmap_->Height(), 1)) {
            LOOM_LOG(kLogWarning, "LOOM::SSkinImgList::Colorize", "[SSkinImgList] skin \"%s\" not colourised: %s",
                     static_cast<const char*>(ConvertWideToMultiByte(name_, CP_UTF8)), budget_->Why().c_str());
            return;
        }
        IBitmap* clone = nullptr;
        if (FAILED(bitmap_->Clone(&clone)) || !clone) {
            LOOM_LOG(kLogError, "LOOM::SSkinImgList::Colorize", "[SSkinImgList] skin \"%s\": no copy of the image to restore from; not colourised",
                     static_cast<const char*>(ConvertWideToMultiByte(name_, CP_UTF8)));
            return;
        }
        backup_.Attach(clone);
    }
    if (colour != 0) {
        // Colour 0 asks for no tint: the pixels are untinted at this point, so the backup has
        // served its purpose and is dropped.
        ColorizeBitmap(bitmap_, colour);
    } else {
        backup_ = nullptr;
    }
}

// Fills the copy in two steps: the settings first, then the bitmaps. When the image is missing,
// too large, over budget or cannot be scaled, the copy keeps its settings but has no image.
void SSkinImgList::CopyImageToScaled(SSkinImgList* copy, int scale) const {
    copy->states_ = states_;
    copy->tile_ = tile_;
    copy->vertical_ = vertical_;
    copy->filterLevel_ = filterLevel_;
    copy->autoFit_ = autoFit_;
    copy->stateMap_ = stateMap_;
    copy->src_ = src_;
    if (!bitmap_) return;
    // The image was drawn for this skin's scale: it grows by the ratio of the two scales.
    SIZE part = GetPartSize();
    int states = std::max(states_, 1);
    // One picture is scaled and then multiplied, so the new strip still divides evenly: 65 pixels
    // with 4 states at 150 percent make 4 times 24, or 96, where scaling the full 65 would give 97
    // or 98. 64 bits keep the product from overflowing before the limit is checked.
    long long w = ScaleLength(part.cx, scale, scale_), h = ScaleLength(part.cy, scale, scale_);
    if (vertical_) {
        h *= states;
    } else {
        w *= states;
    }
    if (w <= 0 || h <= 0 || w > kMaxScaledSide || h > kMaxScaledSide) {
        LOOM_LOG(kLogWarning, "LOOM::SSkinImgList::CopyToScaled", "[SSkinImgList] skin \"%s\" at scale %d would be %lldx%lld: not scaled",
                 static_cast<const char*>(ConvertWideToMultiByte(name_, CP_UTF8)), scale, w, h);
        return;
    }
    // The copy's pixels are the library's as much as the original's.
    if (budget_ && !budget_->ChargeImage(static_cast<uint64_t>(w), static_cast<uint64_t>(h), backup_ ? 2 : 1)) {
        LOOM_LOG(kLogWarning, "LOOM::SSkinImgList::CopyToScaled", "[SSkinImgList] skin \"%s\" at scale %d not scaled: %s",
                 static_cast<const char*>(ConvertWideToMultiByte(name_, CP_UTF8)), scale, budget_->Why().c_str());
        return;
    }
    IBitmap* scaled = nullptr;
    // The backup gets the same size as the image, which Colorize requires to restore from it.
    // Attach takes over the reference that Scale returned.
    if (backup_ && SUCCEEDED(backup_->Scale(&scaled, static_cast<int>(w), static_cast<int>(h), 3)) && scaled) {
        copy->backup_.Attach(scaled);
    }
    // Cleared so that a failed second call cannot leave the backup's pointer to be attached twice.
    scaled = nullptr;
    if (SUCCEEDED(bitmap_->Scale(&scaled, static_cast<int>(w), static_cast<int>(h), 3)) && scaled) {
        copy->bitmap_.Attach(scaled);
    } else {
        LOOM_LOG(kLogError, "LOOM::SSkinImgList::CopyToScaled", "[SSkinImgList] skin \"%s\": the image could not be scaled to %lldx%lld",
                 static_cast<const char*>(ConvertWideToMultiByte(name_, CP_UTF8)), w, h);
    }
}

void SSkinImgList::CopyToScaled(ISkinObj* target, int scale) const {
    SSkinObjBase::CopyToScaled(target, scale);
    if (target && target->IsClassName(StaticClassTag())) CopyImageToScaled(static_cast<SSkinImgList*>(target), scale);
}

// Replaces the image only when loading succeeds; on failure the previous image and src_ stay.
HRESULT SSkinImgList::ApplySrc(const wchar_t* reference) {
    IBitmap* image = LoadSkinImage(reference);
    if (!image) {
        LOOM_LOG(kLogWarning, "LOOM::SSkinImgList::ApplyAttribute", "[SSkinImgList] image \"%s\" not found",
                 static_cast<const char*>(ConvertWideToMultiByte(reference, CP_UTF8)));
        return E_FAIL;
    }
    SetImage(image);
    image->Release();
    src_ = reference;
    missingReported_ = false;
    return S_FALSE;
}

HRESULT SSkinImgList::ApplyStateMap(const TStringT<wchar_t>& value) {
    SDynArray<TStringT<wchar_t>> pieces;
    int count = SplitStringByChar(value, L'-', pieces);
    std::vector<int> map;
    for (int i = 0; i < count; ++i) {
        wchar_t* end = nullptr;
        long entry = std::wcstol(pieces[i], &end, 10);
        // Rejects empty pieces, trailing characters and numbers out of range. The list is built
        // aside, so one bad entry leaves the old map in place: "0-2-1" gives 0, 2, 1, but "0-x"
        // changes nothing.
        if (end == static_cast<const wchar_t*>(pieces[i]) || *end != 0 || entry < 0 || entry > 0xFFFF) {
            return E_INVALIDARG;
        }
        map.push_back(static_cast<int>(entry));
    }
    stateMap_ = map;
    return S_FALSE;
}

HRESULT SSkinImgList::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    // Reads an int within the limits and calls apply only if that worked, so a bad value leaves
    // the field as it was.
    auto readInt = [&value](int low, int high, auto apply) {
        int n = 0;
        HRESULT hr = ReadAttrInt(value, low, high, n);
        if (FAILED(hr)) return hr;
        apply(n);
        return S_FALSE;
    };
    if (_wcsicmp(name, L"src") == 0) return ApplySrc(value);
    // A strip of no (or fewer than no) states has no picture size.
    if (_wcsicmp(name, L"states") == 0) return readInt(1, 0xFFFF, [this](int n) { SetStates(n); });
    if (_wcsicmp(name, L"tile") == 0) return readInt(INT_MIN, INT_MAX, [this](int n) { tile_ = n; });
    if (_wcsicmp(name, L"autoFit") == 0) return readInt(INT_MIN, INT_MAX, [this](int n) { autoFit_ = n; });
    if (_wcsicmp(name, L"vertical") == 0) return readInt(INT_MIN, INT_MAX, [this](int n) { vertical_ = n; });
    if (_wcsicmp(name, L"filterLevel") == 0) {
        static const AttrKeyword kFilterLevels[] = {{L"none", 0}, {L"low", 1}, {L"medium", 2}, {L"high", 3}};
        return SUCCEEDED(ReadKeyword(value, kFilterLevels, filterLevel_)) ? S_FALSE : E_FAIL;
    }
    if (_wcsicmp(name, L"stateMap") == 0) return ApplyStateMap(value);
    return SSkinObjBase::ApplyAttribute(name, value, loading);
}

}  // namespace LOOM
