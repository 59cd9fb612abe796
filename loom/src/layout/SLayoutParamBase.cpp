/*
 * Reads, tests and sets the width and height of a layout child through two pointers, so the values
 * themselves live in the derived class. Special sizes share the numeric field: -1 px stands for
 * wrapContent and -2 px for matchParent, which is why parsing refuses other negative numbers.
 * Derived classes try their own attributes first and leave the rest to ApplySizeAttribute.
 */
#include "SLayoutParamBase.h"

#include <cwchar>

#include "ReadAttrValue.h"
#include "SplitString.h"

namespace LOOM {

BOOL SLayoutParamBase::IsMatchParent(int orientation) const {
    return TestAxes(orientation, [](const SLayoutSize& s) { return s.IsMatchParent(); });
}

BOOL SLayoutParamBase::IsWrapContent(int orientation) const {
    return TestAxes(orientation, [](const SLayoutSize& s) { return s.IsWrapContent(); });
}

BOOL SLayoutParamBase::HasExplicitSize(int orientation) const {
    return TestAxes(orientation, [](const SLayoutSize& s) { return s.IsSpecified(); });
}

// Only a single axis has an answer; any other orientation gives a default-constructed SLayoutSize.
SLayoutSize SLayoutParamBase::GetExplicitSize(int orientation) const {
    if (orientation == kLayoutHorz) return *width_;
    if (orientation == kLayoutVert) return *height_;
    return SLayoutSize();
}

void SLayoutParamBase::SetMatchParent(int orientation) {
    SLayoutSize fill(-2.0f, SLayoutSize::px);
    SetExplicitSize(orientation, fill);
}

void SLayoutParamBase::SetWrapContent(int orientation) {
    SLayoutSize wrap(-1.0f, SLayoutSize::px);
    SetExplicitSize(orientation, wrap);
}

void SLayoutParamBase::SetExplicitSize(int orientation, const SLayoutSize& size) {
    if (orientation == kLayoutHorz || orientation == kLayoutBoth) *width_ = size;
    if (orientation == kLayoutVert || orientation == kLayoutBoth) *height_ = size;
}

// Keywords are matched with case, unlike the attribute names. out is written only on success, so a
// bad text keeps the previous size.
HRESULT SLayoutParamBase::ReadSize(const wchar_t* text, bool fullMatchesParent, SLayoutSize& out) {
    if (std::wcscmp(text, L"matchParent") == 0 || (fullMatchesParent && std::wcscmp(text, L"full") == 0)) {
        out.Set(-2.0f, SLayoutSize::px);
        return S_OK;
    }
    if (std::wcscmp(text, L"wrapContent") == 0) {
        out.Set(-1.0f, SLayoutSize::px);
        return S_OK;
    }
    SLayoutSize size;
    if (!ReadDimension(text, size)) return E_INVALIDARG;
    // A negative number is no size; "-1" and "-2" still mean what the keywords mean.
    if (size.GetValue() < 0 && !size.IsWrapContent() && !size.IsMatchParent()) return E_INVALIDARG;
    out = size;
    return S_OK;
}

// E_NOTIMPL means the name is no size attribute, as opposed to a bad value for a known name.
HRESULT SLayoutParamBase::ApplySizeAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value,
                                             bool fullMatchesParent) {
    if (_wcsicmp(name, L"width") == 0) return ReadSize(value, fullMatchesParent, *width_);
    if (_wcsicmp(name, L"height") == 0) return ReadSize(value, fullMatchesParent, *height_);
    if (_wcsicmp(name, L"size") != 0) return E_NOTIMPL;
    SDynArray<TStringT<wchar_t>> parts;
    if (SplitStringByChar(value, L',', parts) != 2) return E_FAIL;
    // Both halves are parsed into locals first: with "100,-3" the second fails and the stored
    // width keeps its old value too.
    SLayoutSize width, height;
    HRESULT hr = ReadSize(parts[0], fullMatchesParent, width);
    if (SUCCEEDED(hr)) hr = ReadSize(parts[1], fullMatchesParent, height);
    if (FAILED(hr)) return hr;
    *width_ = width;
    *height_ = height;
    return S_OK;
}

}  // namespace LOOM
