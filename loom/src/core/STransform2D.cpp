/*
 * Composes rotations and translations into a 2D matrix in place; a newly added step acts on points
 * before the steps already held.
 */
#include "STransform2D.h"

#include <cmath>

namespace LOOM {

STransform2D& STransform2D::Rotate(float degrees) {
    float s;
    float c;
    // Quarter and half turns use exact values, as the cosine of a rounded 90 degrees would not be
    // quite 0.
    if (degrees == 90.0f || degrees == -270.0f) {
        s = 1.0f, c = 0.0f;
    } else if (degrees == 270.0f || degrees == -90.0f) {
        s = -1.0f, c = 0.0f;
    } else if (degrees == 180.0f) {
        s = 0.0f, c = -1.0f;
    } else {
        float radians = degrees * 0.017453292f;
        s = std::sin(radians);
        c = std::cos(radians);
    }
    float m11 = m11_ * c + m21_ * s;
    float m21 = m21_ * c - m11_ * s;
    float m12 = m12_ * c + m22_ * s;
    float m22 = m22_ * c - m12_ * s;
    // Stored only now, because the four results above need the old values.
    m11_ = m11, m21_ = m21, m12_ = m12, m22_ = m22;
    return *this;
}

STransform2D& STransform2D::Translate(float x, float y) {
    dx_ += m11_ * x + m21_ * y;
    dy_ += m12_ * x + m22_ * y;
    return *this;
}

}  // namespace LOOM
