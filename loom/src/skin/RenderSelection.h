// Selects a render object into a target for one drawing step and puts the previous one back.
#pragma once

#include "IRender.h"

namespace LOOM {

class RenderSelection {
public:
    // Takes over the caller's reference to the object (null selects nothing).
    RenderSelection(IRenderTarget* target, IRenderObj* object) : target_(target), object_(object) {
        if (object_) target_->SelectObject(object_, &previous_);
    }
    ~RenderSelection() {
        if (previous_) {
            target_->SelectObject(previous_, nullptr);
            previous_->Release();
        }
        if (object_) object_->Release();
    }
    RenderSelection(const RenderSelection&) = delete;
    RenderSelection& operator=(const RenderSelection&) = delete;

    bool IsSelected() const { return object_ != nullptr; }

private:
    IRenderTarget* target_;
    IRenderObj* object_;
    IRenderObj* previous_ = nullptr;
};

// A pen of the style, colour and width, selected for the scope.
inline IRenderObj* MakePen(IRenderTarget* target, int style, COLORREF colour, int width) {
    IPen* pen = nullptr;
    return SUCCEEDED(target->CreatePen(style, colour, width, &pen)) ? pen : nullptr;
}

inline IRenderObj* MakeBrush(IRenderTarget* target, COLORREF colour) {
    IBrush* brush = nullptr;
    return SUCCEEDED(target->CreateSolidBrush(colour, &brush)) ? brush : nullptr;
}

}  // namespace LOOM
