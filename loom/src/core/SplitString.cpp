/*
 * Splits strings into pieces that are appended to the caller's array; the returned count includes
 * what the array held before.
 */
#include "SplitString.h"

namespace LOOM {

// Only the first colon divides: "a:b:c" gives "a" and "b:c".
int SplitResourceRef(const TStringT<wchar_t>& ref, SDynArray<TStringT<wchar_t>>& parts) {
    int colon = ref.Find(L':');
    if (ref.IsEmpty() || colon < 0) {
        parts.Add(ref);
    } else {
        parts.Add(ref.Left(colon));
        parts.Add(ref.Right(ref.GetLength() - colon - 1));
    }
    return parts.GetCount();
}

// Empty pieces are dropped, so "1,,2," gives "1" and "2".
int SplitStringByChar(const TStringT<wchar_t>& text, wchar_t separator, SDynArray<TStringT<wchar_t>>& parts) {
    int start = 0;
    int length = text.GetLength();
    for (int i = 0; i < length; ++i) {
        if (text[i] != separator) continue;
        if (i > start) parts.Add(text.Mid(start, i - start));
        start = i + 1;
    }
    if (length > start) parts.Add(text.Mid(start, length - start));
    return parts.GetCount();
}

}  // namespace LOOM
