// The interface of every object that can be created from an XML element: a class name equal
// to its XML tag, an object kind, and attributes applied one at a time.
#pragma once

#include <windows.h>

#include <pugixml.hpp>

#include "TStringT.h"

namespace LOOM {

// Object kinds, the second half of every factory key.
enum ObjectKind : int {
    kObjectKindNone = -1,
    kObjectKindWindow = 1,
    kObjectKindSkin = 2,
    kObjectKindLayout = 3,
    kObjectKindInterpolator = 4,
};

class IObject {
public:
    virtual ~IObject() = default;
    // TRUE for the class's XML tag or the tag of one of its named bases (exact comparison).
    virtual BOOL IsClassName(const wchar_t* name) const = 0;
    virtual const wchar_t* GetClassTag() const = 0;
    virtual int GetObjectKind() const = 0;
    virtual HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) = 0;
    // Converts from the ANSI code page and applies.
    virtual HRESULT ApplyAttributeA(const TStringT<char>& name, const TStringT<char>& value, BOOL loading) = 0;
    virtual HRESULT ApplyAttributeSz(const char* name, const char* value, BOOL loading) = 0;
    // Called with the result of every attribute the class handled; returns the final result.
    virtual HRESULT OnAttributeApplied(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading,
                                       HRESULT result) = 0;
    virtual int GetID() const = 0;
    virtual const wchar_t* GetName() const = 0;
    virtual BOOL LoadXml(pugi::xml_node element) = 0;
    // Receives the attributes no handler took.
    virtual HRESULT OnUnhandledAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value,
                                         BOOL loading) = 0;
    virtual void OnXmlLoaded(pugi::xml_node element) = 0;
    // The current value of an attribute, empty when the object has none.
    virtual TStringT<wchar_t> QueryAttribute(const TStringT<wchar_t>& name) const = 0;
};

}  // namespace LOOM
