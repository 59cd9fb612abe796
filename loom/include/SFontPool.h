// The font pool: turns a font description ("face:arial,size:12,bold:1") into a font key,
// keeps one font object per key for the life of the application and creates fonts through
// the render factory.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <unordered_map>

#include "FontInfo.h"
#include "IRender.h"
#include "SCmnMap.h"
#include "SRefPtr.h"
#include "SSingleton2.h"

namespace LOOM {

class SFontPool : public SSingleton2<SFontPool, 4> {
public:
    explicit SFontPool(IRenderFactory* factory);
    ~SFontPool() override;

    // The font of a description at a scale in percent; the empty description gives the
    // default font. No reference is added for the caller: the pool keeps every font.
    IFont* FindOrCreateFont(const TStringT<wchar_t>& description, int scale);
    // The cached font of a key, or a new one; null when the factory makes none.
    IFont* GetFont(FontInfo key, pugi::xml_node props);

    // The current UI definition's font: what descriptions inherit.
    void SetDefaultFontInfo(const FontInfo& info);
    const FontInfo& GetDefaultFontInfo() const { return default_; }
    int GetCount() const { return static_cast<int>(fonts_.GetMap()->GetCount()); }

private:
    static void ReleaseFont(IFont** font);

    SRefPtr<IRenderFactory> factory_;
    FontInfo default_;
    SCmnMap<IFont*, FontInfo> fonts_;
    // Description and scale to font: paints ask for the same descriptions again and again.
    std::unordered_map<std::wstring, IFont*> resolved_;
};

}  // namespace LOOM
