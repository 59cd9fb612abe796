// The scroll bar skin: a grid of square cells, nine columns (arrows, thumb, rail for each
// direction, corner and gripper) and one row per state.
#pragma once

#include "SSkinImgList.h"

namespace LOOM {

// Part codes of the scroll bar and its states; a drawn part packs the code in bits 0-15, the
// state in 16-23 and a vertical flag in 24-31.
enum ScrollBarPart {
    kSbLineUp = 0,
    kSbLineDown = 1,
    kSbPageUp = 2,
    kSbPageDown = 3,
    kSbThumb = 5,
    kSbCorner = 10,
    kSbGripper = 11,
};
enum ScrollBarState { kSbNormal = 0, kSbHover = 1, kSbPushed = 2, kSbDisabled = 3, kSbInactive = 4 };

inline int MakeScrollBarPart(int code, int state, bool vertical) {
    return (code & 0xFFFF) | ((state & 0xFF) << 16) | (vertical ? 1 << 24 : 0);
}

class SSkinScrollbar : public SSkinImgList {
    LOOM_CLASS_NAME(SSkinScrollbar, SSkinImgList, L"scrollbar", kObjectKindSkin)

    void DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) override;
    void CopyToScaled(ISkinObj* target, int scale) const override;

    // "margin", "hasGripper", "hasInactive"; others go to the image list.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

    // TRUE: this skin draws scroll bars.
    virtual BOOL IsScrollBarSkin() const { return TRUE; }
    // The side of a cell: the image's width / 9; 0 without an image.
    virtual int GetPartUnit() const;
    // The cell of a part in a state; an empty rectangle for a code with no cell.
    virtual RECT GetPartRect(int code, int state, BOOL vertical) const;

private:
    int margin_ = 0;
    int hasGripper_ = 0;
    int hasInactive_ = 0;
};

}  // namespace LOOM
