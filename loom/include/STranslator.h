// One language's table, loaded from a "language" element: contexts of messages, both sorted
// for binary search, and the fonts the language substitutes.
#pragma once

#include <pugixml.hpp>

#include <vector>

#include "ITranslator.h"
#include "SHashMap.h"
#include "TStringT.h"

namespace LOOM {

class STranslator : public TObjRefImpl<ITranslator> {
public:
    STranslator();
    ~STranslator() override;

    BOOL Load(const void* data, UINT type) override;
    void GetName(wchar_t name[kLanguageNameChars]) override;
    BOOL IsNamed(const wchar_t* name) override;
    GUID GetGuid() override { return guid_; }
    int Translate(const wchar_t* source, const wchar_t* context, wchar_t* buffer, int size) override;
    BOOL GetFontOverride(const wchar_t* fontName, LOGFONTW* logFont) override;
    BYTE CharsetFromName(const wchar_t* name) override;

private:
    struct Message {
        TStringT<wchar_t> source;
        TStringT<wchar_t> translation;
    };
    struct Context {
        TStringT<wchar_t> name;
        std::vector<Message> messages;  // sorted by source
    };
    struct FontOverride {
        BYTE charset;
        TStringT<wchar_t> face;
    };

    BOOL LoadTranslationXml(pugi::xml_node language);
    const Message* Find(const wchar_t* source, const wchar_t* context) const;
    void Clear();

    wchar_t name_[kLanguageNameChars];
    GUID guid_;
    std::vector<Context> contexts_;  // sorted by name
    SHashMap<TStringT<wchar_t>, FontOverride> fonts_;
};

// The character set of a name ("GB2312", "ANSI", ...) or of a decimal number's low byte.
BYTE CharsetOfName(const wchar_t* name);

}  // namespace LOOM
