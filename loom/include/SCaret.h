// The text caret a container draws itself: a bitmap of the caret's size that is inverted onto
// the host's cache, so that drawing it twice at one place restores the pixels.
#pragma once

#include <windows.h>

#include "IObjRef.h"
#include "IRender.h"
#include "SRefPtr.h"
#include "SWindowMgr.h"

namespace LOOM {

class SCaret : public TObjRefImpl<IObjRef> {
public:
    // Without a bitmap the caret is opaque black.
    SCaret(SWND owner, HBITMAP bitmap, int width, int height);
    ~SCaret() override = default;

    // Inverts the caret at (x, y) within the owner's visible client area; returns the
    // rectangle it touched (empty when nothing was visible).
    virtual RECT InvertOnto(IRenderTarget* target, int x, int y);

    SWND GetOwner() const { return owner_; }
    SIZE GetSize() const { return size_; }

private:
    RECT VisibleClip() const;

    SWND owner_;
    SIZE size_;
    SRefPtr<IRenderTarget> bitmapTarget_;
};

}  // namespace LOOM
