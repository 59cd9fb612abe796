/*
 * Takes in the attributes of the "activex" control and of its "flash" variant, and stores them in
 * members. SFlashCtrl handles only its url itself and leaves the rest to SActiveX.
 */
#include "control/SActiveX.h"

#include <cwchar>

#include "control/ControlValues.h"

namespace LOOM {

namespace {
// Longer class ids are not ids at all.
constexpr size_t kMaxClassIdLength = 99;
}  // namespace

SActiveX::SActiveX() = default;

BOOL SActiveX::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"activex") == 0) || SWindow::IsClassName(name);
}

HRESULT SActiveX::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"clsID")) {
        // An empty or overlong id is ignored and the earlier one stays, so an empty clsID on a
        // flash control keeps the id its constructor set.
        if (value.IsEmpty() || static_cast<size_t>(value.GetLength()) > kMaxClassIdLength) return S_FALSE;
        classId_ = value;
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"clscText")) {
        classContext_ = static_cast<DWORD>(ReadControlInt(value));
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"delay")) {
        delay_ = ReadControlInt(value);
        return S_FALSE;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

// Goes through the same attribute path as a layout does, so a clsID applied later replaces this
// default.
SFlashCtrl::SFlashCtrl() { ApplyAttribute(L"clsID", L"{D27CDB6E-AE6D-11CF-96B8-444553540000}", TRUE); }

BOOL SFlashCtrl::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"flash") == 0) || SActiveX::IsClassName(name);
}

HRESULT SFlashCtrl::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"url")) {
        url_ = value;
        return S_FALSE;
    }
    return SActiveX::ApplyAttribute(name, value, loading);
}

}  // namespace LOOM
