// Splitting of resource references (type:name) and of separated lists.
#pragma once

#include "SDynArray.h"
#include "TStringT.h"

namespace LOOM {

// Appends the type and the name of a type:name reference (split at the first colon), or the
// whole reference when it has no colon; returns the array's count.
int SplitResourceRef(const TStringT<wchar_t>& ref, SDynArray<TStringT<wchar_t>>& parts);

// Appends every non-empty piece between separators; returns the array's count.
int SplitStringByChar(const TStringT<wchar_t>& text, wchar_t separator, SDynArray<TStringT<wchar_t>>& parts);

}  // namespace LOOM
