// The base of frame-by-frame animation skins: a list of full-size frames, each with its delay
// in hundredths of a second. Drawing a part makes that frame the current one.
#pragma once

#include <windows.h>

#include <vector>

#include "IRender.h"
#include "SRefPtr.h"
#include "SSkinObjBase.h"

namespace LOOM {

class SSkinAni : public SSkinObjBase {
    LOOM_CLASS_NAME(SSkinAni, SSkinObjBase, L"skinani", kObjectKindSkin)

    SSkinAni() = default;

    // The first frame's size; (0, 0) without frames.
    SIZE GetPartSize() const override;
    BOOL IsStateless() const override { return TRUE; }
    int GetPartCount() const override { return frameCount_; }
    void Colorize(COLORREF) override {}
    // Part -1 (or one out of range) draws the frame drawn last.
    void DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) override;
    // A scaled copy shares the frames: they are drawn stretched to the window anyway.
    void CopyToScaled(ISkinObj* target, int scale) const override;

    // Each returns the number of frames; 0 (frames unchanged) when nothing could be read.
    virtual int LoadFromFile(const wchar_t*) { return 0; }
    virtual int LoadFromMemory(const void*, size_t) { return 0; }

    // The delay of the frame drawn last, in hundredths of a second; -1 unless there are at
    // least two frames.
    int GetFrameDelay() const { return GetFrameDelayOf(currentFrame_); }
    // The delay of a frame; -1 unless there are at least two frames and it is one of them.
    int GetFrameDelayOf(int frame) const;
    int GetCurrentFrame() const { return currentFrame_; }

    struct Frame {
        SRefPtr<IBitmap> bitmap;
        int delay = 0;  // hundredths of a second
    };

protected:
    void SetFrames(std::vector<Frame> frames);

    int frameCount_ = 0;
    int currentFrame_ = 0;
    std::vector<Frame> frames_;
};

}  // namespace LOOM
