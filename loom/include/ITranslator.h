// Translation of user-visible texts: a translator is one language's table; the manager holds
// the current language and the installed translators, newest first.
#pragma once

#include <windows.h>

#include "IObjRef.h"

namespace LOOM {

constexpr int kLanguageNameChars = 64;  // 63 and the terminator

// The data ITranslator::Load takes: a "language" XML element (pugi::xml_node*).
constexpr UINT kTranslatorLoadXml = 1;

struct ITranslator : public IObjRef {
    virtual BOOL Load(const void* data, UINT type) = 0;
    virtual void GetName(wchar_t name[kLanguageNameChars]) = 0;
    virtual BOOL IsNamed(const wchar_t* name) = 0;
    virtual GUID GetGuid() = 0;
    // The translation's length + 1 (copied when the buffer is large enough, or when it is
    // null only counted); -1 for a buffer too small; 0 when there is none.
    virtual int Translate(const wchar_t* source, const wchar_t* context, wchar_t* buffer, int size) = 0;
    // Puts in the face and character set that the language uses for a font name.
    virtual BOOL GetFontOverride(const wchar_t* fontName, LOGFONTW* logFont) = 0;
    virtual BYTE CharsetFromName(const wchar_t* name) = 0;
    virtual ~ITranslator() = default;
};

struct ITranslatorMgr : public IObjRef {
    // A different name drops every installed translator.
    virtual void SetLanguage(const wchar_t* name) = 0;
    virtual void GetLanguage(wchar_t name[kLanguageNameChars]) = 0;
    virtual BOOL CreateTranslator(ITranslator** out) = 0;
    virtual BOOL InstallTranslator(ITranslator* translator) = 0;
    virtual BOOL UninstallTranslator(REFGUID id) = 0;
    // As ITranslator::Translate, from the newest translator that has the key; 0 for an
    // empty source or when none has it.
    virtual int Translate(const wchar_t* source, const wchar_t* context, wchar_t* buffer, int size) = 0;
    virtual BOOL GetFontOverride(const wchar_t* fontName, LOGFONTW* logFont) = 0;
    virtual ~ITranslatorMgr() = default;
};

}  // namespace LOOM
