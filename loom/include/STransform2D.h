// 2-D affine transform: a point (x, y) maps to (x*m11 + y*m21 + dx, x*m12 + y*m22 + dy).
#pragma once

namespace LOOM {

class STransform2D {
public:
    STransform2D() = default;

    // Rotates by degrees in the transform's own coordinates (before the existing transform);
    // the quarter turns are exact.
    STransform2D& Rotate(float degrees);
    // Translates in the transform's own coordinates.
    STransform2D& Translate(float x, float y);

    float m11_ = 1.0f;
    float m12_ = 0.0f;
    float m21_ = 0.0f;
    float m22_ = 1.0f;
    float dx_ = 0.0f;
    float dy_ = 0.0f;
};

}  // namespace LOOM
