// The bitmap skin: one image holding the state pictures side by side (or top to bottom),
// drawn stretched, tiled or unscaled, with an optional map from states to pictures.
#pragma once

#include <windows.h>

#include <vector>

#include "IRender.h"
#include "SRefPtr.h"
#include "SSkinObjBase.h"

namespace LOOM {

class SSkinImgList : public SSkinObjBase {
    LOOM_CLASS_NAME(SSkinImgList, SSkinObjBase, L"imglist", kObjectKindSkin)

    SSkinImgList() = default;

    SIZE GetPartSize() const override;
    BOOL IsStateless() const override { return GetPartCount() == 1; }
    int GetPartCount() const override;
    // Recolours the image; 0 brings back the pixels as loaded.
    void Colorize(COLORREF colour) override;
    void DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) override;
    void CopyToScaled(ISkinObj* target, int scale) const override;

    // "src", "states", "tile", "autoFit", "vertical", "filterLevel", "stateMap"; others go to
    // the skin base.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

    virtual void SetStates(int states);
    // Holds the bitmap by reference; always TRUE.
    virtual BOOL SetImage(IBitmap* bitmap);
    // No reference added.
    virtual IBitmap* GetImage() const { return bitmap_; }
    virtual void SetTile(BOOL tile) { tile_ = tile; }
    virtual BOOL IsTile() const { return tile_; }
    virtual void SetVertical(BOOL vertical) { vertical_ = vertical; }
    virtual BOOL IsVertical() const { return vertical_; }
    // The filter level in the high 16 bits; stretch (1), tile (2) or unscaled (0) below.
    virtual UINT GetExpandMode() const;

    int GetStates() const { return states_; }
    const std::vector<int>& GetStateMap() const { return stateMap_; }
    int GetFilterLevel() const { return filterLevel_; }
    BOOL IsAutoFit() const { return autoFit_; }

protected:
    // The rectangle of a picture inside the bitmap.
    RECT GetPartRect(int part) const;
    // Says, once per skin, that it has no image to draw.
    void ReportMissingImage() const;
    // Copies the image-list settings and the image, scaled from this skin's scale.
    void CopyImageToScaled(SSkinImgList* copy, int scale) const;

    SRefPtr<IBitmap> bitmap_;
    int states_ = 1;
    BOOL tile_ = FALSE;
    BOOL autoFit_ = TRUE;
    BOOL vertical_ = FALSE;
    SRefPtr<IBitmap> backup_;  // the pixels as loaded, while colourised
    int filterLevel_ = 0;
    std::vector<int> stateMap_;

private:
    HRESULT ApplySrc(const wchar_t* reference);
    HRESULT ApplyStateMap(const TStringT<wchar_t>& value);

    TStringT<wchar_t> src_;  // the reference, for the log
    mutable bool missingReported_ = false;
};

}  // namespace LOOM
