/*
 * Applies XML attributes to an object in document order, then tells it that loading is done.
 * Helpers compare attribute names and read booleans.
 */
#include "SObjectImpl.h"

#include <cwctype>

#include "SStringConvert.h"
#include "SXml.h"

namespace LOOM {

HRESULT ApplyAttributeFromAnsi(IObject* object, const TStringT<char>& name, const TStringT<char>& value,
                               BOOL loading) {
    return object->ApplyAttribute(ConvertMultiByteToWide(name, CP_ACP), ConvertMultiByteToWide(value, CP_ACP),
                                  loading);
}

BOOL LoadObjectXml(IObject* object, pugi::xml_node element) {
    if (!element) return FALSE;
    for (pugi::xml_attribute attr = element.first_attribute(); attr; attr = attr.next_attribute()) {
        // Marked attributes have been handled elsewhere and are skipped.
        if (GetXmlUserData(attr) != 0) continue;
        object->ApplyAttribute(XmlName(attr), XmlValue(attr), TRUE);
    }
    object->OnXmlLoaded(element);
    return TRUE;
}

namespace {

wchar_t FoldAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? c + (L'a' - L'A') : c; }

}  // namespace

// Folds A to Z alone. The last comparison holds just when both strings end together, so "id" does
// not match "idx".
bool AttributeNameIs(const wchar_t* name, const wchar_t* attribute) {
    if (!name || !attribute) return false;
    for (; *name && FoldAscii(*name) == FoldAscii(*attribute); ++name, ++attribute) {
    }
    return FoldAscii(*name) == FoldAscii(*attribute);
}

// Null, empty and unknown text count as true; "0" and "FALSE" give false.
bool AttributeToBool(const wchar_t* value) {
    if (!value) return true;
    return !(std::wcscmp(value, L"0") == 0 || AttributeNameIs(value, L"false"));
}

}  // namespace LOOM
