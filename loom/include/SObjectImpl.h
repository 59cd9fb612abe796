// Default slots of IObject, the class-tag declaration of concrete classes, ObjectCast and the
// attribute value rules every class shares.
#pragma once

#include <cwchar>

#include "IObject.h"

namespace LOOM {

template <class T>
class SObjectImpl : public T {
public:
    BOOL IsClassName(const wchar_t*) const override { return FALSE; }
    const wchar_t* GetClassTag() const override { return nullptr; }
    int GetObjectKind() const override { return kObjectKindNone; }

    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override {
        return this->OnUnhandledAttribute(name, value, loading);
    }

    HRESULT ApplyAttributeA(const TStringT<char>& name, const TStringT<char>& value, BOOL loading) override;
    HRESULT ApplyAttributeSz(const char* name, const char* value, BOOL loading) override;

    HRESULT OnAttributeApplied(const TStringT<wchar_t>&, const TStringT<wchar_t>&, BOOL, HRESULT result) override {
        return result;
    }

    int GetID() const override { return 0; }
    const wchar_t* GetName() const override { return nullptr; }
    BOOL LoadXml(pugi::xml_node element) override;

    HRESULT OnUnhandledAttribute(const TStringT<wchar_t>&, const TStringT<wchar_t>&, BOOL) override { return E_FAIL; }

    void OnXmlLoaded(pugi::xml_node) override {}
    TStringT<wchar_t> QueryAttribute(const TStringT<wchar_t>&) const override { return TStringT<wchar_t>(); }
};

// The shared bodies, so that every instantiation does not carry its own copy.
HRESULT ApplyAttributeFromAnsi(IObject* object, const TStringT<char>& name, const TStringT<char>& value, BOOL loading);
// Applies every attribute whose user-data word is 0, in document order, then OnXmlLoaded.
BOOL LoadObjectXml(IObject* object, pugi::xml_node element);

template <class T>
HRESULT SObjectImpl<T>::ApplyAttributeA(const TStringT<char>& name, const TStringT<char>& value, BOOL loading) {
    return ApplyAttributeFromAnsi(this, name, value, loading);
}

template <class T>
HRESULT SObjectImpl<T>::ApplyAttributeSz(const char* name, const char* value, BOOL loading) {
    return ApplyAttributeFromAnsi(this, TStringT<char>(name), TStringT<char>(value), loading);
}

template <class T>
BOOL SObjectImpl<T>::LoadXml(pugi::xml_node element) {
    return LoadObjectXml(this, element);
}

// Attribute booleans: false only for "0" and "false" (without regard to case).
bool AttributeToBool(const wchar_t* value);

// Attribute and element names match without regard to the case of ASCII letters, the only
// letters names are written with; the first characters are compared length by length.
bool AttributeNameIs(const wchar_t* name, const wchar_t* attribute);

// The object when its class tests true for T's tag, else null.
template <class T>
T* ObjectCast(IObject* object) {
    if (!object || !object->IsClassName(T::StaticClassTag())) return nullptr;
    return static_cast<T*>(object);
}

}  // namespace LOOM

// Declares a concrete class's XML tag and kind; its class-name test also accepts the bases'.
#define LOOM_CLASS_NAME(ThisClass, BaseClass, tag, kind)                                 \
public:                                                                                  \
    static const wchar_t* StaticClassTag() { return tag; }                               \
    static int StaticObjectKind() { return kind; }                                       \
    BOOL IsClassName(const wchar_t* name) const override {                               \
        if (name && std::wcscmp(name, tag) == 0) return TRUE;                            \
        return BaseClass::IsClassName(name);                                             \
    }                                                                                    \
    const wchar_t* GetClassTag() const override { return tag; }                          \
    int GetObjectKind() const override { return kind; }
