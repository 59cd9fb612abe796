// A skin: a named, reusable drawing of a window's background or of one of its parts, with one
// picture ("part") per visual state: 0 normal, 1 hover, 2 pushed or checked, 3 disabled.
#pragma once

#include <windows.h>

#include "IObjRef.h"
#include "IObject.h"

namespace LOOM {

struct IRenderTarget;

struct ISkinObj : public IObjRef, public IObject {
    // Draws the part with the skin's own alpha.
    virtual void DrawPart(IRenderTarget* target, const RECT* rect, int part) = 0;
    // Draws the part with the given alpha (0-255).
    virtual void DrawPartAlpha(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) = 0;
    virtual SIZE GetPartSize() const = 0;
    // TRUE when every state draws the same picture.
    virtual BOOL IsStateless() const = 0;
    virtual int GetPartCount() const = 0;
    virtual BYTE GetAlpha() const = 0;
    virtual void SetAlpha(BYTE alpha) = 0;
    // Recolours the skin towards a colour; 0 restores the colours as loaded.
    virtual void Colorize(COLORREF colour) = 0;
    // Display scale in percent.
    virtual int GetScale() const = 0;
    // A new skin of the same class at the scale (one reference for the caller), or null.
    virtual ISkinObj* CreateScaled(int scale) const = 0;
};

}  // namespace LOOM
