// A bitmap skin whose picture keeps its size, centred in the rectangle it is drawn into.
#pragma once

#include "SSkinImgList.h"

namespace LOOM {

class SSkinImgCenter : public SSkinImgList {
    LOOM_CLASS_NAME(SSkinImgCenter, SSkinImgList, L"imgCenter", kObjectKindSkin)

    void DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) override;
};

}  // namespace LOOM
