// Nine-part bitmap skins: the corners of each picture drawn as they are, the edges and the
// middle stretched or tiled. "imgframe" takes its four margins from attributes, "imgframe2"
// from the marker pixels of a nine-patch image.
#pragma once

#include "SSkinImgList.h"

namespace LOOM {

class SSkinImgFrame : public SSkinImgList {
    LOOM_CLASS_NAME(SSkinImgFrame, SSkinImgList, L"imgframe", kObjectKindSkin)

    void DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) override;
    // Tiled (2) with "tile", else stretched (1), with the filter level above.
    UINT GetExpandMode() const override;
    void CopyToScaled(ISkinObj* target, int scale) const override;

    // "margin", "left", "top", "right", "bottom", "margin-x", "margin-y", "margin2"; others go
    // to the image list.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

    // Left, top, right, bottom in pixels.
    const RECT& GetMargins() const { return margins_; }

protected:
    RECT margins_{0, 0, 0, 0};

private:
    HRESULT ApplyMargin(const TStringT<wchar_t>& value);
    HRESULT ApplyMargin2(const TStringT<wchar_t>& value);
};

class SSkinImgFrame2 : public SSkinImgFrame {
    LOOM_CLASS_NAME(SSkinImgFrame2, SSkinImgFrame, L"imgframe2", kObjectKindSkin)

    // "src" is a nine-patch image; others go to the nine-part frame.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    // Takes the margins from the image's outer row and column and keeps the inner pixels.
    HRESULT LoadNinePatch(IBitmap* image);
};

}  // namespace LOOM
