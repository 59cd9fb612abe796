// Attribute values that may name a value of the current UI definition.
#pragma once

#include <windows.h>

#include "SLayoutSize.h"
#include "TStringT.h"

namespace LOOM {

// "@color/name": the named colour; other text: a colour literal; 0x00FFFFFF when neither.
DWORD ResolveColorValue(const wchar_t* text);
// "@dim/name": the named size (0 px when undefined); other text: a size with its unit.
SLayoutSize ResolveDimensionValue(const wchar_t* text);
// "@string/name": the named string (empty when undefined); other text unchanged.
TStringT<wchar_t> ResolveStringValue(const wchar_t* text);

}  // namespace LOOM
